// Holds the names of a package archive's entries to what the package index
// (and so a launcher on Windows) accepts, before the archive is written.
//
// Contract: check_archive_names takes the entries' names as the archive will
// store them (folders ending in "/"), each with how to show it to the
// operator (its source file), and throws PublishError for the first name
// that entry_name_fault refuses, or that equals an earlier one when ASCII
// case and a folder's trailing "/" are ignored (Windows takes such two for
// one file), saying which path and why. It returns when every name is sound.
#ifndef BRINDEL_TOOLS_PUBLISH_ARCHIVE_NAMES_H_
#define BRINDEL_TOOLS_PUBLISH_ARCHIVE_NAMES_H_

#include <string>
#include <vector>

namespace publish {

struct ArchiveName {
  std::string stored;
  std::string shown;
};

void check_archive_names(const std::vector<ArchiveName>& names);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ARCHIVE_NAMES_H_
