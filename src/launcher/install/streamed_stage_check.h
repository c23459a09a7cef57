// What the streaming reader staged, held against the complete archive.
//
// Contract: read_central_directory() reads the headers of the complete (and,
// where a manifest gives its hash, verified) archive at `archive_path` once:
// what settling needs of each entry, and the archive's totals
// (archive_size.h) for the space check, the count and the log; nothing when
// the archive cannot be read to its end.
// settle_streamed_stage() runs with the working folder current. The streaming zip reader sees only
// the local headers, which carry no permissions and no file types beyond "folder or file": so a
// staging by it counts only when the archive's central directory names exactly the entries it
// staged, each path once as staged_entry.h lists it, with the same kind (a link, which it cannot
// tell, never matches), and the version file exactly when it held one back. Then every staged file
// and folder is given the permissions the central directory gives it
// (platform::apply_unpacked_mode), and it is true. False leaves the staging for the caller to
// discard: the archive is then unpacked from the complete file.
#ifndef BRINDEL_LAUNCHER_SETTLE_STAGE_H_
#define BRINDEL_LAUNCHER_SETTLE_STAGE_H_

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>

#include "archive_totals.h"
#include "staged_entry.h"

namespace launcher {

struct CentralDirectory {
  struct Listed {
    StagedEntry::Kind kind = StagedEntry::Kind::kFile;
    unsigned mode = 0;
  };
  // Every entry but the version file, by its path as staged_entry.h spells it.
  std::unordered_map<std::string, Listed> entries;
  bool holds_version = false;
  ArchiveTotals totals;  // of every entry, the version file's included
};

std::optional<CentralDirectory> read_central_directory(const char* archive_path);

bool settle_streamed_stage(const CentralDirectory& directory, const std::filesystem::path& folder,
                           const Staged& staged);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_SETTLE_STAGE_H_
