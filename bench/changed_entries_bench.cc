// The cost of deciding what an update must fetch: entries_to_fetch() on an
// installed package, held to a new package index. It reads (and hashes) every
// installed file whose size matches its line, so on a package that barely
// changed its time is that of hashing nearly all of it; the caller decides
// whether the page cache is cold or warm before it starts.
//
// Prints one line the bench script reads:
//   seconds S entries E changed C hashed H
// S the wall time of the call, E the index's entries, C how many it listed,
// H the bytes of the installed files it had to read (those whose size
// matches their line, counted before the clock starts, without reading them).
//
//   changed_entries_bench <index> <working-folder>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "changed_entries.h"
#include "index_file.h"

namespace {

namespace fs = std::filesystem;

// The bytes entries_to_fetch() reads: each file whose size alone does not
// already tell it apart from its line.
std::uint64_t bytes_to_hash(const launcher::PackageIndex& index) {
  std::uint64_t bytes = 0;
  for (const launcher::IndexEntry& entry : index.entries) {
    if (entry.is_folder())
      continue;
    std::error_code error;
    const fs::path path(entry.name);
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
      continue;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error && size == entry.size)
      bytes += size;
  }
  return bytes;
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
  const std::uint64_t hashed = bytes_to_hash(parsed.index);
  const auto began = std::chrono::steady_clock::now();
  const std::vector<std::size_t> changed = launcher::entries_to_fetch(parsed.index).fetch;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  std::printf("seconds %.3f entries %zu changed %zu hashed %llu\n", took.count(),
              parsed.index.entries.size(), changed.size(), static_cast<unsigned long long>(hashed));
  return 0;
}
