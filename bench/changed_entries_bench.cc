// The cost of deciding what an update must fetch: entries_to_fetch() on an
// installed package, held to a new package index. It reads (and hashes)
// every installed file whose size matches its line unless the record of the
// installed files vouches for it, so on a package that barely changed,
// without a record, its time is that of hashing nearly all of it; with one,
// that of looking at each file. The caller decides whether the page cache
// is cold or warm, whether the record is there and which processors the
// bench may use before it starts.
//
// Prints one line the bench script reads:
//   seconds S entries E changed C hashed H vouched V threads T
// S the wall time of the call, E the index's entries, C how many it listed,
// H the bytes of the installed files it had to read (those whose size
// matches their line and that the record does not vouch for, counted once
// the clock has stopped, without reading them), V the files the record vouches
// for, T the threads that check them (the processors the system reports,
// at most kMostFileCheckers).
//
//   changed_entries_bench <index> <working-folder>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "changed_entries.h"
#include "index_file.h"
#include "installed_record.h"
#include "platform/file_stamp.h"

namespace {

namespace fs = std::filesystem;

struct ToRead {
  std::uint64_t bytes = 0;
  std::size_t vouched = 0;
};

// The bytes entries_to_fetch() reads: each file whose size alone does not
// already tell it apart from its line, and for which the record does not
// vouch.
ToRead to_read(const launcher::PackageIndex& index) {
  const std::optional<launcher::InstalledRecord> record = launcher::read_installed_record();
  ToRead found;
  for (const launcher::IndexEntry& entry : index.entries) {
    if (entry.is_folder())
      continue;
    const std::optional<platform::FileStamp> stamp = platform::file_stamp(entry.name);
    if (!stamp || stamp->size != entry.size)
      continue;
    const platform::FileStamp* recorded = record ? record->stamp_for(entry) : nullptr;
    if (recorded != nullptr && *recorded == *stamp)
      ++found.vouched;
    else
      found.bytes += stamp->size;
  }
  return found;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: changed_entries_bench <index> <working-folder>\n");
    return 2;
  }
  const launcher::PackageIndexParse parsed = launcher::read_package_index_file(argv[1]);
  if (!parsed.ok()) {
    std::fprintf(stderr, "changed_entries_bench: %s: bad index at line %zu\n", argv[1],
                 parsed.bad_line);
    return 1;
  }
  std::error_code error;
  fs::current_path(argv[2], error);
  if (error) {
    std::fprintf(stderr, "changed_entries_bench: cannot work in %s: %s\n", argv[2],
                 error.message().c_str());
    return 1;
  }
  const unsigned threads =
      std::min(std::max(1u, std::thread::hardware_concurrency()), launcher::kMostFileCheckers);
  const auto began = std::chrono::steady_clock::now();
  const std::vector<std::size_t> changed = launcher::entries_to_fetch(parsed.index).fetch;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  // Counted after the clock stops: looking at the files first would fill a
  // cold cache with what the call must find on the disk.
  const ToRead reading = to_read(parsed.index);
  std::printf("seconds %.3f entries %zu changed %zu hashed %llu vouched %zu threads %u\n",
              took.count(), parsed.index.entries.size(), changed.size(),
              static_cast<unsigned long long>(reading.bytes), reading.vouched, threads);
  return 0;
}
