#include "staging_folder.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fixed_names.h"
#include "platform/folder_moves.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

// Far more than starts with an undeletable staging can leave between two
// that remove them.
constexpr int kDiscardedNumbers = 1000;

bool is_there(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

}  // namespace

void discard_staging_folder() {
  std::error_code error;
  fs::remove_all(kStagingFolder, error);
  if (!error || !is_there(kStagingFolder))
    return;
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
    std::error_code ignored;
    if (at->path().filename().native().compare(0, prefix.size(), prefix) == 0 &&
        !at->is_symlink(ignored) && at->is_directory(ignored)) {
      discarded.push_back(at->path());
    }
  }
  for (const fs::path& folder : discarded) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
}

}  // namespace launcher
