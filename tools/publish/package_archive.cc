/*
 * Builds the zip of a package in a temporary file and returns the index the writer kept of it. The
 * entries first gain the game data folder if they lack it; with Zstandard, the smaller files are
 * then handed to ZstdAhead as one list before the writer starts. The main loop walks the same
 * entries again and takes each finished frame from that list in turn, so both passes must see the
 * files in the same order. Errors are thrown inside the write_atomically callback, before the
 * target is replaced.
 */
#include "package_archive.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "archive_names.h"
#include "atomic_file.h"
#include "distribution_names.h"
#include "index_check.h"
#include "publish_error.h"
#include "zip_writer.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The launcher copies the game data into "id1" and never makes that folder.
std::vector<PackageEntry> with_game_data_folder(std::vector<PackageEntry> entries) {
  // The binary search needs `entries` sorted by name, as scan_package leaves them. A prefix sorts
  // before longer names, so "id1" lands ahead of "id1/..." and the folder precedes its content.
  const auto position = std::lower_bound(
      entries.begin(), entries.end(), launcher::kGameDataFolder,
      [](const PackageEntry& entry, const char* name) { return entry.name < name; });
  if (position == entries.end() || position->name != launcher::kGameDataFolder) {
    PackageEntry folder;
    folder.name = launcher::kGameDataFolder;
    folder.folder = true;
    entries.insert(position, folder);
  }
  return entries;
}

std::string in_top_folder(const std::string& name) {
  return std::string(launcher::kPackageFolder) + "/" + name;
}

std::uint64_t size_of(const fs::path& source) {
  std::error_code error;
  const auto size = fs::file_size(source, error);
  if (error) {
    throw PublishError("Cannot read " + source.string() + ": " + error.message() + ".");
  }
  return size;
}

// The files whose Zstandard frames are made ahead, in the archive's order:
// those small enough to hold in memory a few at a time.
std::vector<ZstdAheadFile> made_ahead(const std::vector<PackageEntry>& entries) {
  std::vector<ZstdAheadFile> files;
  for (const PackageEntry& entry : entries) {
    if (entry.folder) {
      continue;
    }
    const std::uint64_t size = size_of(entry.source);
    if (size <= kZstdAheadMaxBytes) {
      files.push_back({entry.source, size});
    }
  }
  return files;
}

}  // namespace

void check_package_names(const std::vector<PackageEntry>& entries) {
  std::vector<ArchiveName> names;
  for (const PackageEntry& entry : entries) {
    names.push_back({in_top_folder(entry.name) + (entry.folder ? "/" : ""),
                     "\"" + entry.source.string() + "\""});
  }
  check_archive_names(names);
}

launcher::PackageIndex write_package_archive(
    const fs::path& target, const std::vector<PackageEntry>& entries, const std::string& version,
    Compression compression, const std::function<void(const fs::path&)>& before_check) {
  launcher::PackageIndex index;
  write_atomically(target, [&](const fs::path& temporary) {
    const unsigned threads = compression_threads();
    const std::vector<PackageEntry> all = with_game_data_folder(entries);
    // Which files' frames are made ahead is decided once, here.
    std::vector<fs::path> ahead_sources;
    std::optional<ZstdAhead> ahead;
    if (compression == Compression::kZstd) {
      std::vector<ZstdAheadFile> files = made_ahead(all);
      // The sources are copied out first because the list itself is moved into ZstdAhead below.
      for (const ZstdAheadFile& file : files) {
        ahead_sources.push_back(file.source);
      }
      ahead.emplace(std::move(files), threads);
    }
    // Index of the next frame to take. With files a (small), b (too large), c (small), the list is
    // a, c: a matches, b does not match c and is added directly, then c matches. Without Zstandard
    // the list is empty, so `ahead` is never dereferenced.
    std::size_t next_ahead = 0;
    ZipWriter zip(temporary, compression, threads);
    zip.add_folder(launcher::kPackageFolder);
    for (const PackageEntry& entry : all) {
      if (entry.folder) {
        zip.add_folder(in_top_folder(entry.name));
      } else if (next_ahead < ahead_sources.size() && ahead_sources[next_ahead] == entry.source) {
        ++next_ahead;
        zip.add_made_file(in_top_folder(entry.name), entry.source, entry.executable, ahead->next());
      } else {
        zip.add_file(in_top_folder(entry.name), entry.source, entry.executable);
      }
    }
    // Last, so that an unpacking cut short leaves no new version behind and
    // the next launcher run unpacks again.
    zip.add_text(in_top_folder(launcher::kVersionFileName), version + "\n");
    zip.finish();
    // The index is taken only after finish(), so that it is compared with the completed archive.
    index = zip.index();
    if (before_check) {
      before_check(temporary);
    }
    check_archive_index(temporary, index);
  });
  return index;
}

}  // namespace publish
