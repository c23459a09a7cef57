// The names that the launcher expects on the distribution server and inside
// its two archives. The launcher keeps its own copy of them; the end-to-end
// test of the publishing tool proves that the two agree.
#ifndef BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_NAMES_H_
#define BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_NAMES_H_

namespace publish {

inline constexpr char kLauncherVersionFile[] = "BrindelLauncher-Win32_Version.txt";
inline constexpr char kPackageVersionFile[] = "Halvory-Win32_Version.txt";
inline constexpr char kPackageArchive[] = "Halvory-Win32.zip";
inline constexpr char kSharewareArchive[] = "brindel_shareware.zip";

// Inside the package archive.
inline constexpr char kPackageFolder[] = "Halvory";
inline constexpr char kInstalledVersionFile[] = "Version.txt";
inline constexpr char kGameDataFolder[] = "id1";
inline constexpr char kClientProgram[] = "brindelclient.exe";

// Inside the shareware archive.
inline constexpr char kSharewareFolder[] = "brindel_shareware";
inline constexpr char kGameDataFile[] = "pak0.pak";

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_NAMES_H_
