// Staging the entries of the package index from the archive's bytes on
// every core: the one way each entry of an indexed package is unpacked,
// whether the archive is complete, still downloading, or a span of it.
//
// Contract: stage_indexed() stages the lines of `index` at the positions
// `lines` (rising; every line for a whole archive, the changed ones for an
// update by ranges) from `source` (archive_bytes.h) into `folder`, a folder
// the caller made afresh (or one that only earlier stagings of this index
// wrote into), each by EntryUnpacker (entry_unpack.h). Its workers, as many
// as `workers` says (0: staging_workers()), but never more than there are
// lines, take the lines in index order, so that on a growing download the
// earliest bytes are used first and each entry is staged as soon as its
// bytes are there. With `ends_archive` the last line is the archive's last
// entry, which the central directory must follow.
// The first entry that fails (differs, cannot be read or written, or throws)
// stops every worker at once (between blocks and while they wait for bytes)
// and the staging fails; the caller then discards `folder`. The result is
// kStaged with what was staged (staged_entry.h: every line but the installed
// version file's, in index order whatever order they finished in, and the
// version file's content, held back); kDiffers with what differed from the
// index (the earliest failing line's fault, for the support log); kBroken
// when a worker threw (`fault` says what stopped it); kFailed for another
// cause, `fault` saying which. `staged`, where given, counts the entries
// finished so far (any thread may read it), and `tick`, where given, is
// called on the calling thread every few milliseconds with that count while
// the workers run. staging_workers() is the count of processors the process
// may use (platform::usable_processors), at most kMaxStagingWorkers.
#ifndef BRINDEL_LAUNCHER_ENTRY_STAGING_H_
#define BRINDEL_LAUNCHER_ENTRY_STAGING_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive_bytes.h"
#include "package_index.h"
#include "staged_entry.h"

namespace launcher {

constexpr unsigned kMaxStagingWorkers = 16;

unsigned staging_workers();

struct StagingOptions {
  unsigned workers = 0;
  std::atomic<std::uint64_t>* staged = nullptr;
  std::function<void(std::uint64_t staged)> tick;
};

struct IndexedStaging {
  enum class End { kStaged, kDiffers, kBroken, kFailed };
  End end = End::kFailed;
  std::string fault;
  std::optional<Staged> staged;
};

IndexedStaging stage_indexed(const PackageIndex& index, const std::vector<std::size_t>& lines,
                             ArchiveBytes& source, const std::filesystem::path& folder,
                             bool ends_archive, const StagingOptions& options = {});

// Every line of `index`, for a whole archive.
std::vector<std::size_t> every_line(const PackageIndex& index);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ENTRY_STAGING_H_
