#include "package_install.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "extract_archive.h"
#include "fixed_names.h"
#include "platform/platform.h"
#include "staged_moves.h"
#include "util/file_stream.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

fs::path partial_version_path() {
  fs::path partial = installed_version_path();
  partial += kPartialSuffix;
  return partial;
}

bool flush_folder(const fs::path& folder) {
  return platform::flush_folder(folder.string().c_str());
}

// The removal is flushed before the first move: a power cut must not bring
// the earlier version file back beside files of the new package.
bool remove_installed_version() {
  std::error_code error;
  if (!fs::remove(installed_version_path(), error))
    return !error;
  return flush_folder(kPackageFolder);
}

bool write_file(const fs::path& path, const std::string& data) {
  util::FileStream file(std::fopen(path.string().c_str(), "wb"));
  if (!file)
    return false;
  const bool written =
      data.empty() || std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
  return util::close_checked(std::move(file)) && written;
}

// The version file counts only once everything it vouches for is on the
// disk, and it is itself whole or absent.
bool write_version_durably(const std::string& data) {
  const fs::path partial = partial_version_path();
  std::error_code error;
  // Only an archive that holds nothing else of the package lacks its folder.
  if (fs::create_directory(kPackageFolder, error) && !flush_folder("."))
    return false;
  if (!write_file(partial, data) || !platform::flush_file(partial.string().c_str())) {
    fs::remove(partial, error);
    return false;
  }
  fs::rename(partial, installed_version_path(), error);
  if (error) {
    fs::remove(partial, error);
    return false;
  }
  return flush_folder(installed_version_path().parent_path());
}

// Every moved file's data and every new name on the disk: at once where the
// file system can be flushed whole, else one by one. Flushed only now, not
// as each file is staged: until the version file is written a cut leaves
// an unmarked package that the next run installs again anyway.
bool flush_moved(const std::vector<StagedEntry>& entries,
                 const std::set<fs::path>& changed_folders) {
  if (platform::flush_file_system("."))
    return true;
  bool flushed = true;
  for (const StagedEntry& entry : entries) {
    if (entry.kind == StagedEntry::Kind::kFile)
      flushed = platform::flush_file(entry.path.string().c_str()) && flushed;
  }
  for (const fs::path& folder : changed_folders) flushed = flush_folder(folder) && flushed;
  return flushed;
}

bool move_into_place(const Staged& staged) {
  if (!moves_allowed(staged.entries) || !remove_installed_version())
    return false;
  const std::optional<std::set<fs::path>> changed_folders =
      move_staged(kStagingFolder, staged.entries);
  if (!changed_folders || !flush_moved(staged.entries, *changed_folders))
    return false;
  return !staged.version || write_version_durably(*staged.version);
}

void remove_staging_folder() {
  std::error_code ignored;
  fs::remove_all(kStagingFolder, ignored);
}

// Removes the staging folder on every way out of the installation; made
// afresh when asked.
class StagingFolder {
 public:
  enum class Start { kAfresh, kAsItIs };

  explicit StagingFolder(Start start) {
    if (start == Start::kAfresh) {
      remove_staging_folder();
      made_ = fs::create_directory(kStagingFolder, error_);
    }
  }
  ~StagingFolder() { remove_staging_folder(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool made() const { return made_; }

 private:
  std::error_code error_;
  bool made_ = false;
};

}  // namespace

bool install_package(const char* archive_path) {
  const StagingFolder staging(StagingFolder::Start::kAfresh);
  if (!staging.made())
    return false;
  const std::optional<Staged> staged = stage_archive(archive_path, kStagingFolder);
  return staged && move_into_place(*staged);
}

bool install_staged(const Staged& staged) {
  const StagingFolder staging(StagingFolder::Start::kAsItIs);
  return move_into_place(staged);
}

bool clear_interrupted_installation() {
  std::error_code error;
  const bool interrupted = fs::exists(fs::symlink_status(kStagingFolder, error));
  fs::remove_all(kStagingFolder, error);
  fs::remove(partial_version_path(), error);
  return interrupted;
}

}  // namespace launcher
