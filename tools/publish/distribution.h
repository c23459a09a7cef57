// Writes a distribution folder that the launcher installs from.
//
// Contract: publish_distribution checks every input before it writes
// anything (names that the package index refuses included, package_archive.h),
// then writes the five server files into `output_folder` (made when missing),
// each one atomically (atomic_file.h):
//   "BrindelLauncher-Win32_Version.txt"  the launcher version and a line feed
//   "Halvory-Win32_Version.txt"          the package version and a line feed
//   "Halvory-Win32.zip"                  "Halvory/" with the package folder's
//                                        content, "id1/" and "Version.txt",
//                                        compressed as `compression` says,
//                                        checked against its index
//   "Halvory-Win32_Index.txt"            the package index of that archive,
//                                        written right after it
//   "brindel_shareware.zip"              "brindel_shareware/id1/pak0.pak"
//   "Halvory-Win32_Patches.bin"          with `previous` folders, the patches
//                                        from their contents (patch_writer.h),
//                                        written before the index that lists
//                                        them; removed where there are none
// The same inputs give byte-identical files (zip_writer.h). Any refused input
// or failed write throws PublishError; files already replaced stay replaced,
// and the package version file is always written last, so a launcher never
// sees a new version before the archive that carries it and its index.
#ifndef BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_H_
#define BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_H_

#include <filesystem>
#include <string>
#include <vector>

#include "compression.h"

namespace publish {

struct DistributionInputs {
  std::filesystem::path package_folder;
  // One line without its line end; it becomes "Halvory/Version.txt" too.
  std::string package_version;
  int launcher_version = 0;
  std::filesystem::path game_data;
  std::filesystem::path output_folder;
  // How the package archive's entries are compressed.
  Compression compression = Compression::kDeflate;
  // Distribution folders of earlier publications, most recent first; none
  // of them the output folder, which is written over.
  std::vector<std::filesystem::path> previous;
};

void publish_distribution(const DistributionInputs& inputs);

// The launcher version as the command line gives it: decimal digits only,
// no sign, fitting an int. Throws PublishError otherwise.
int parse_launcher_version(const std::string& text);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_DISTRIBUTION_H_
