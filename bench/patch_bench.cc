// What patches save in an update and what applying them costs, on an
// installed package held to a new index with patches (scripts/bench-patch).
// In the working folder given (the old version installed under its names),
// entries_to_fetch() decides what the update must fetch and which entries
// have a patch whose base is installed, as the launcher does; the bench
// then plans, with the launcher's own planners, the archive's spans those
// entries would take by range (joined as the update joins them) and the
// patch file's spans they take by patch, and applies every such patch
// (apply_patch, the launcher's) into a fresh staging folder `runs` times,
// each timed from the patch bytes in memory to the files written.
//
// Prints one line per entry by patch:
//   entry NAME size S stored C patch P
// and then:
//   patched E range_bytes R patch_bytes B ratio B/R apply_seconds T1 T2 ...
//   patch_bench <index> <patch-file> <archive-size> <working-folder> [runs]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "changed_entries.h"
#include "index_file.h"
#include "patch_apply.h"
#include "patch_plan.h"
#include "range_plan.h"

namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr,
                 "usage: patch_bench <index> <patch-file> <archive-size> <working-folder> "
                 "[runs]\n");
    return 2;
  }
  const fs::path index_path = fs::absolute(argv[1]);
  const std::vector<unsigned char> patch_file = read_whole(fs::absolute(argv[2]));
  const std::uint64_t archive_size = std::strtoull(argv[3], nullptr, 10);
  const int runs = argc > 5 ? std::atoi(argv[5]) : 3;
  const launcher::PackageIndexParse parsed =
      launcher::read_package_index_file(index_path.string().c_str());
  if (!parsed.ok()) {
    std::fprintf(stderr, "patch_bench: %s is refused at line %zu\n", argv[1], parsed.bad_line);
    return 1;
  }
  const launcher::PackageIndex& index = parsed.index;
  fs::current_path(argv[4]);

  const launcher::ChangedEntries changed = launcher::entries_to_fetch(index);
  std::vector<std::size_t> entries;
  std::vector<std::size_t> patches;
  for (const std::size_t entry : changed.fetch) {
    const auto patch = changed.patch_for.find(entry);
    if (patch == changed.patch_for.end())
      continue;
    entries.push_back(entry);
    patches.push_back(patch->second);
  }
  std::sort(patches.begin(), patches.end());
  const std::uint64_t range_bytes =
      launcher::planned_bytes(launcher::plan_spans(index, entries, archive_size));
  const std::vector<launcher::ByteSpan> patch_spans =
      launcher::plan_patch_spans(index, patches, patch_file.size());
  const std::uint64_t patch_bytes = launcher::planned_bytes(patch_spans);
  std::vector<std::vector<unsigned char>> bytes;
  for (const std::size_t i : patches) {
    const launcher::IndexPatch& patch = index.patches[i];
    const launcher::IndexEntry& line = index.entries[patch.entry];
    std::printf("entry %s size %llu stored %llu patch %llu\n", line.name.c_str(),
                static_cast<unsigned long long>(line.size),
                static_cast<unsigned long long>(line.compressed),
                static_cast<unsigned long long>(patch.size));
    const auto first = patch_file.begin() + static_cast<std::ptrdiff_t>(patch.offset);
    bytes.emplace_back(first, first + static_cast<std::ptrdiff_t>(patch.size));
  }
  std::printf(
      "patched %zu range_bytes %llu patch_bytes %llu ratio %.4f apply_seconds", patches.size(),
      static_cast<unsigned long long>(range_bytes), static_cast<unsigned long long>(patch_bytes),
      range_bytes == 0 ? 0.0 : static_cast<double>(patch_bytes) / static_cast<double>(range_bytes));
  const fs::path staging = "patch-bench-staging";
  for (int run = 0; run < runs; ++run) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    fs::create_directory(staging);
    const auto began = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < patches.size(); ++i) {
      std::string fault;
      const launcher::IndexPatch& patch = index.patches[patches[i]];
      if (!launcher::apply_patch(index.entries[patch.entry], patch, bytes[i], staging, fault)) {
        std::fprintf(stderr, "\npatch_bench: %s\n", fault.c_str());
        return 1;
      }
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    std::printf(" %.4f", took.count());
  }
  std::printf("\n");
  std::error_code ignored;
  fs::remove_all(staging, ignored);
  return 0;
}
