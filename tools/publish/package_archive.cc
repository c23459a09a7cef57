/*
 * Turns a scanned package into a zip archive with everything under one top folder. The entries,
 * the game data folder if it was missing and the version text go into a temporary file, which is
 * compared with the writer's own index while it is still temporary. An exception at any of these
 * steps leaves the callback before the file can replace the target.
 */
#include "package_archive.h"

#include <algorithm>

#include "archive_names.h"
#include "atomic_file.h"
#include "distribution_names.h"
#include "index_check.h"
#include "zip_writer.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The launcher copies the game data into "id1" and never makes that folder.
std::vector<PackageEntry> with_game_data_folder(std::vector<PackageEntry> entries) {
  // The binary search needs entries sorted by name, as scan_package returns them. Inserting at the
  // found place keeps that order, and "id1" comes before "id1/pak0.pak", so the folder precedes
  // its content.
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

}  // namespace

void check_package_names(const std::vector<PackageEntry>& entries) {
  std::vector<ArchiveName> names;
  for (const PackageEntry& entry : entries) {
    // A folder is checked with its closing slash, and the quoted source path lets the refusal
    // point at the file on disk.
    names.push_back({in_top_folder(entry.name) + (entry.folder ? "/" : ""),
                     "\"" + entry.source.string() + "\""});
  }
  check_archive_names(names);
}

launcher::PackageIndex write_package_archive(
    const fs::path& target, const std::vector<PackageEntry>& entries, const std::string& version,
    const std::function<void(const fs::path&)>& before_check) {
  launcher::PackageIndex index;
  write_atomically(target, [&](const fs::path& temporary) {
    ZipWriter zip(temporary);
    zip.add_folder(launcher::kPackageFolder);
    for (const PackageEntry& entry : with_game_data_folder(entries)) {
      if (entry.folder) {
        zip.add_folder(in_top_folder(entry.name));
      } else {
        zip.add_file(in_top_folder(entry.name), entry.source, entry.executable);
      }
    }
    // Last, so that an unpacking cut short leaves no new version behind and
    // the next launcher run unpacks again.
    zip.add_text(in_top_folder(launcher::kVersionFileName), version + "\n");
    zip.finish();
    // Taken after finish() and kept outside the callback, so that it can be returned once the
    // archive is in place.
    index = zip.index();
    if (before_check) {
      before_check(temporary);
    }
    check_archive_index(temporary, index);
  });
  return index;
}

}  // namespace publish
