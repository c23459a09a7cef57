#include "index_file.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive_names.h"
#include "atomic_file.h"
#include "describe_zip.h"
#include "distribution_names.h"
#include "publish_error.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// The index the folder serves now; nothing when it has none it can read.
std::optional<launcher::PackageIndex> served_index(const fs::path& folder) {
  std::ifstream in(folder / launcher::kServerPackageIndex, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  launcher::PackageIndexParse parsed = launcher::parse_package_index(text);
  if (!in.is_open() || !parsed.ok()) {
    return std::nullopt;
  }
  return std::move(parsed.index);
}

// The patches of the folder's served index, for `index` read anew from its
// archive: all of them where every entry they make is still the same
// content, else none (they lie one after another in the patch file, which
// then goes too, so that no launcher fetches what no line lists).
std::vector<launcher::IndexPatch> patches_still_sound(const fs::path& folder,
                                                      const launcher::PackageIndex& index) {
  const fs::path patch_file = folder / launcher::kServerPackagePatches;
  std::error_code error;
  if (!fs::exists(patch_file, error)) {
    return {};
  }
  std::unordered_map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < index.entries.size(); ++i)
    positions.emplace(index.entries[i].name, i);
  std::vector<launcher::IndexPatch> kept;
  if (const std::optional<launcher::PackageIndex> served = served_index(folder)) {
    for (launcher::IndexPatch patch : served->patches) {
      const launcher::IndexEntry& made = served->entries[patch.entry];
      const auto now = positions.find(made.name);
      if (now == positions.end() || index.entries[now->second].size != made.size ||
          index.entries[now->second].hash != made.hash || index.entries[now->second].is_folder()) {
        kept.clear();
        break;
      }
      patch.entry = now->second;
      kept.push_back(patch);
    }
  }
  if (kept.empty()) {
    fs::remove(patch_file, error);
    if (error) {
      throw PublishError("Cannot remove " + patch_file.string() + ": " + error.message() + ".");
    }
  }
  return kept;
}

}  // namespace

void write_index_file(const fs::path& folder, const launcher::PackageIndex& index) {
  write_text_atomically(folder / launcher::kServerPackageIndex,
                        launcher::format_package_index(index));
}

void write_index_from_archive(const fs::path& folder) {
  const fs::path archive = folder / launcher::kServerPackageArchive;
  std::error_code error;
  if (!fs::is_regular_file(archive, error)) {
    throw PublishError("The distribution folder " + folder.string() + " has no file \"" +
                       launcher::kServerPackageArchive + "\"; publish into it first.");
  }
  const launcher::PackageIndex index = describe_zip(archive);
  std::vector<ArchiveName> names;
  for (const launcher::IndexEntry& entry : index.entries) {
    names.push_back({entry.name, "\"" + entry.name + "\" in " + archive.string()});
  }
  check_archive_names(names);
  launcher::PackageIndex with_patches = index;
  with_patches.patches = patches_still_sound(folder, index);
  write_index_file(folder, with_patches);
}

}  // namespace publish
