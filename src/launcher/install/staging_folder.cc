#include "staging_folder.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixed_names.h"
#include "platform/folder_moves.h"
#include "platform/item_kind.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

// Far more than starts with an undeletable staging can leave between two
// that remove them.
constexpr int kDiscardedNumbers = 1000;

bool is_there(const fs::path& path) {
  return platform::item_kind(path) != platform::ItemKind::kNothing;
}

}  // namespace

void discard_staging_folder() {
  // Only a real folder is set aside: a link (a junction) that could not be
  // removed is left as it is, as a rename might carry off what it leads to.
  if (platform::remove_tree(kStagingFolder) ||
      platform::item_kind(kStagingFolder) != platform::ItemKind::kFolder) {
    return;
  }
  for (int number = 1; number <= kDiscardedNumbers; ++number) {
    const fs::path aside = kDiscardedStagingPrefix + std::to_string(number);
    // A rename onto an empty folder would replace it: only a free name.
    if (!is_there(aside))
      return static_cast<void>(platform::move_path(kStagingFolder, aside));
  }
}

void remove_discarded_stagings() {
  const fs::path::string_type prefix = fs::path(kDiscardedStagingPrefix).native();
  std::vector<fs::path> discarded;
  std::error_code error;
  fs::directory_iterator at(".", error);
  for (const fs::directory_iterator end; !error && at != end; at.increment(error)) {
    if (at->path().filename().native().compare(0, prefix.size(), prefix) == 0 &&
        platform::item_kind(at->path()) == platform::ItemKind::kFolder) {
      discarded.push_back(at->path());
    }
  }
  for (const fs::path& folder : discarded) platform::remove_tree(folder);
}

}  // namespace launcher
