/*
 * Walks a folder tree into a sorted list of entries, refusing whatever is neither a plain file nor
 * a folder. Each item is judged as the walk meets it, while the rules about particular names wait
 * until the list is complete. A caller gets a whole list that passed both, or an exception.
 */
#include "package_folder.h"

#include <algorithm>

#include "distribution_names.h"
#include "publish_error.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// One of the three bits is enough: 0744 counts as executable, 0644 does not.
bool any_execute_bit(fs::perms permissions) {
  return (permissions & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
         fs::perms::none;
}

PackageEntry make_entry(const fs::path& folder, const fs::directory_entry& item) {
  std::error_code error;
  // Looks at the item itself and not at what a link points to, so a symbolic link reaches the
  // refusal below.
  const fs::file_status status = item.symlink_status(error);
  const std::string shown = item.path().string();
  if (error) {
    throw PublishError("Cannot read " + shown + ": " + error.message() + ".");
  }
  PackageEntry entry;
  entry.name = item.path().lexically_relative(folder).generic_string();
  entry.source = item.path();
  if (fs::is_directory(status)) {
    entry.folder = true;
  } else if (fs::is_regular_file(status)) {
    // The game client must run on systems that honour the bit.
    entry.executable =
        any_execute_bit(status.permissions()) || entry.name == launcher::kClientProgram;
  } else {
    throw PublishError("The package holds " + shown +
                       ", which is not a plain file or folder (symbolic links and special "
                       "files cannot be published).");
  }
  return entry;
}

// Names are compared whole and relative to the package, so "docs/Version.txt" is no clash with the
// version file at the top. A missing game data folder passes, because write_package_archive adds
// it.
void check_required(const fs::path& folder, const std::vector<PackageEntry>& entries) {
  const auto find = [&entries](const std::string& name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&name](const PackageEntry& entry) { return entry.name == name; });
  };
  const auto client = find(launcher::kClientProgram);
  if (client == entries.end() || client->folder) {
    throw PublishError("The package folder " + folder.string() + " has no game client \"" +
                       launcher::kClientProgram + "\".");
  }
  if (find(launcher::kVersionFileName) != entries.end()) {
    throw PublishError("The package folder " + folder.string() + " holds its own \"" +
                       launcher::kVersionFileName +
                       "\"; remove it: the tool writes it from --package-version.");
  }
  const auto game_data = find(std::string(launcher::kGameDataFolder));
  if (game_data != entries.end() && !game_data->folder) {
    throw PublishError("\"" + std::string(launcher::kGameDataFolder) + "\" in the package folder " +
                       folder.string() + " must be a folder.");
  }
}

}  // namespace

std::vector<PackageEntry> scan_package(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw PublishError("The package folder " + folder.string() + " does not exist.");
  }
  std::vector<PackageEntry> entries;
  fs::recursive_directory_iterator walk(folder, error);
  // A failed step sets `error` and ends the walk, so the check after the loop tells a broken walk
  // from a finished one.
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    entries.push_back(make_entry(folder, *walk));
  }
  if (error) {
    throw PublishError("Cannot read the package folder " + folder.string() + ": " +
                       error.message() + ".");
  }
  // A folder sorts before its content, though not always directly: "maps", "maps.txt",
  // "maps/a.bsp", since "." is below "/". with_game_data_folder searches by this same order.
  std::sort(entries.begin(), entries.end(),
            [](const PackageEntry& a, const PackageEntry& b) { return a.name < b.name; });
  check_required(folder, entries);
  return entries;
}

}  // namespace publish
