// Reads a survey package folder as the package archive will hold it.
//
// Contract: scan_package lists everything below `folder`, with names relative
// to it, "/"-separated and sorted byte by byte, so the archive's entry order
// does not depend on the file system's. It throws PublishError, naming the
// file, when the folder is missing, has no game client, carries its own
// version file (the version is given separately), or holds anything but
// plain files and folders (a symbolic link would be refused by the launcher
// or point outside the package).
#ifndef BRINDEL_TOOLS_PUBLISH_PACKAGE_FOLDER_H_
#define BRINDEL_TOOLS_PUBLISH_PACKAGE_FOLDER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace publish {

struct PackageEntry {
  std::string name;
  std::filesystem::path source;
  bool folder = false;
  bool executable = false;
};

std::vector<PackageEntry> scan_package(const std::filesystem::path& folder);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_PACKAGE_FOLDER_H_
