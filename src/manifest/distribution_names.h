// The names that the launcher and the publishing tool must agree on: the
// files on the distribution server and the names inside its two archives.
//
// Contract: these are the only spellings of these names in the project; the
// launcher (through constants.h) and the publishing tool both take them from
// here, so what the tool writes is what the launcher looks for. Archive entry
// names are "/"-separated and relative to the archive's root.
#ifndef BRINDEL_LAUNCHER_DISTRIBUTION_NAMES_H_
#define BRINDEL_LAUNCHER_DISTRIBUTION_NAMES_H_

namespace launcher {

// Files on the server, under the base address.
constexpr const char* kServerLauncherVersion = "BrindelLauncher-Win32_Version.txt";
constexpr const char* kServerPackageVersion = "Halvory-Win32_Version.txt";
constexpr const char* kServerPackageArchive = "Halvory-Win32.zip";
constexpr const char* kServerSharewareArchive = "brindel_shareware.zip";
// What each entry of the package archive must be (package_index.h).
constexpr const char* kServerPackageIndex = "Halvory-Win32_Index.txt";
// Patches from earlier versions of the package's files to this one's, one
// after another, where the index lists them; only a package published with
// patches has it.
constexpr const char* kServerPackagePatches = "Halvory-Win32_Patches.bin";
// Signed list of the files above; written after them.
constexpr const char* kServerManifest = "Halvory-Win32_Manifest.txt";

// The files that the manifest lists, in the order it lists them.
constexpr const char* kServedFiles[] = {kServerLauncherVersion, kServerPackageVersion,
                                        kServerPackageArchive, kServerPackageIndex,
                                        kServerSharewareArchive};
// Listed after them where the distribution has them.
constexpr const char* kOptionalServedFiles[] = {kServerPackagePatches};

// Inside the package archive: one top folder holding the game client, the
// game data folder and, last, the installed version file.
constexpr const char* kPackageFolder = "Halvory";
constexpr const char* kGameDataFolder = "id1";
constexpr const char* kVersionFileName = "Version.txt";
constexpr const char* kClientProgram = "brindelclient.exe";

// Inside the shareware archive: the game data file in its own "id1".
constexpr const char* kSharewareFolder = "brindel_shareware";
constexpr const char* kGameDataFileName = "pak0.pak";

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DISTRIBUTION_NAMES_H_
