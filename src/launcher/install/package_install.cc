#include "package_install.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive_entry_rules.h"
#include "durable_file.h"
#include "entry_staging.h"
#include "extract_archive.h"
#include "file_bytes.h"
#include "fixed_names.h"
#include "installed_record.h"
#include "platform/file_stamp.h"
#include "platform/folder_moves.h"
#include "platform/item_kind.h"
#include "platform/platform.h"
#include "replaced_items.h"
#include "settle_stage.h"
#include "staged_moves.h"
#include "staging_folder.h"
#include "step_progress.h"
#include "util/utf8_path.h"

namespace launcher {

namespace {

namespace fs = std::filesystem;

fs::path partial_version_path() {
  fs::path partial = installed_version_path();
  partial += kPartialSuffix;
  return partial;
}

bool flush_folder(const fs::path& folder) {
  return platform::flush_folder(util::utf8_text(folder).c_str());
}

// The removal is flushed before the first move: a power cut must not bring
// the earlier version file back beside files of the new package.
bool remove_installed_version() {
  std::error_code error;
  if (!fs::remove(installed_version_path(), error))
    return !error;
  return flush_folder(kPackageFolder);
}

// The version file counts only once everything it vouches for is on the
// disk, the index of what it installed included.
bool write_version_durably(const std::string& data) {
  std::error_code error;
  // Only an archive that holds nothing else of the package lacks its folder.
  if (fs::create_directory(kPackageFolder, error) && !flush_folder("."))
    return false;
  return replace_durably(installed_version_path(), data);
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
      flushed = platform::flush_file(util::utf8_text(entry.path).c_str()) && flushed;
  }
  for (const fs::path& folder : changed_folders) flushed = flush_folder(folder) && flushed;
  return flushed;
}

InstallResult ended(InstallResult::End end, std::string detail = {}) {
  InstallResult result;
  result.end = end;
  result.detail = std::move(detail);
  return result;
}

// A move refused by an item held open ends otherwise than any other failure.
InstallResult stopped(const RenamesEnd& renames) {
  if (renames.end == platform::MoveEnd::kInUse)
    return ended(InstallResult::End::kInUse, renames.held);
  return ended(InstallResult::End::kFailed);
}

// The record of the files of `index` as they are now: every file this
// installation wrote (held to its line when it was staged), and every file
// the update found unchanged whose stamp has not moved since it was found so.
// Any other file (one no check looked at in this run) is left out: its
// stamp now would vouch for bytes nobody read.
InstalledRecord record_of(const PackageIndex& index, const std::vector<StagedEntry>& entries,
                          const UnchangedFiles& unchanged) {
  std::unordered_set<std::string> written;
  for (const StagedEntry& entry : entries) {
    if (entry.kind == StagedEntry::Kind::kFile)
      written.insert(util::utf8_generic(entry.path));
  }
  InstalledRecord record;
  for (const IndexEntry& line : index.entries) {
    if (line.is_folder() || is_installed_version_entry(line.name))
      continue;
    const std::optional<platform::FileStamp> stamp =
        platform::file_stamp(util::utf8_path(line.name));
    if (!stamp || stamp->size != line.size)
      continue;
    const auto found = unchanged.find(line.name);
    const bool known =
        written.count(line.name) != 0 || (found != unchanged.end() && found->second == *stamp);
    if (known)
      record.add({line.name, line.hash, *stamp});
  }
  return record;
}

// The installed index of an earlier package, removed for good.
bool remove_installed_index() {
  std::error_code error;
  if (!fs::remove(kInstalledIndex, error))
    return !error;
  return flush_folder(".");
}

// Items the new package has as the other kind are moved aside once the
// installed version file is gone, so that no moment shows the old version
// beside a half-changed package. The record of the earlier installation
// goes with the version file: it vouched for files under the earlier index,
// which are being replaced (its stamps would not match them anyway, but
// nothing should have to rely on that).
// An installation that no index describes leaves no installed index and no
// record: one left by an earlier package would otherwise have a later update
// remove files by what that package held.
InstallResult move_into_place(const Staged& staged, const PackageIndex* index,
                              const UnchangedFiles& unchanged) {
  const std::optional<PackageIndex> previous = read_installed_index();
  const ItemsInTheWay way = items_in_the_way(staged.entries, previous ? &*previous : nullptr);
  if (way.blocking)
    return ended(InstallResult::End::kBlocked, *way.blocking);
  if (way.replaced.empty() && !moves_allowed(staged.entries))
    return ended(InstallResult::End::kFailed);
  const std::optional<InstalledRecord> earlier_record =
      previous ? read_installed_record() : std::nullopt;
  discard_installed_record();
  if (!remove_installed_version())
    return ended(InstallResult::End::kFailed);
  const RenamesEnd aside = move_aside(way.replaced);
  if (!aside)
    return stopped(aside);
  if (!moves_allowed(staged.entries))
    return ended(InstallResult::End::kFailed);
  std::set<fs::path> changed_folders;
  const RenamesEnd moved = move_staged(kStagingFolder, staged.entries, changed_folders);
  if (!moved)
    return stopped(moved);
  std::vector<std::string> kept;
  if (previous && index != nullptr)
    kept = remove_dropped(*previous, *index, earlier_record ? &*earlier_record : nullptr);
  remove_replaced();
  const std::string index_text = index != nullptr ? format_package_index(*index) : std::string();
  if (!flush_moved(staged.entries, changed_folders) ||
      (index != nullptr ? !replace_durably(kInstalledIndex, index_text)
                        : !remove_installed_index())) {
    return ended(InstallResult::End::kFailed);
  }
  // Without a record the next update reads every file: a record that could
  // not be written costs time, never correctness.
  if (index != nullptr)
    write_installed_record(index_text, record_of(*index, staged.entries, unchanged));
  if (staged.version && !write_version_durably(*staged.version))
    return ended(InstallResult::End::kFailed);
  InstallResult result = ended(InstallResult::End::kInstalled);
  result.kept = std::move(kept);
  return result;
}

// Removes the staging folder on every way out of the installation; made
// afresh when asked.
class StagingFolder {
 public:
  enum class Start { kAfresh, kAsItIs };

  explicit StagingFolder(Start start) {
    if (start == Start::kAfresh) {
      discard_staging_folder();
      made_ = fs::create_directory(kStagingFolder, error_);
    }
  }
  ~StagingFolder() { discard_staging_folder(); }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  bool made() const { return made_; }

 private:
  std::error_code error_;
  bool made_ = false;
};

}  // namespace

InstallResult install_package(const char* archive_path, const PackageIndex& index) {
  const StagingFolder staging(StagingFolder::Start::kAfresh);
  if (!staging.made())
    return ended(InstallResult::End::kFailed);
  FileBytes archive(archive_path);
  std::atomic<std::uint64_t> staged_entries{0};
  StagingOptions options;
  options.staged = &staged_entries;
  options.tick = [](std::uint64_t count) { progress_set(count); };
  const IndexedStaging unpacked =
      stage_indexed(index, every_line(index), archive, kStagingFolder, true, options);
  progress_set(staged_entries.load());
  if (unpacked.end == IndexedStaging::End::kDiffers)
    return ended(InstallResult::End::kDiffers, unpacked.fault);
  if (!unpacked.staged || !settle_stage(index, kStagingFolder, *unpacked.staged))
    return ended(InstallResult::End::kFailed);
  return move_into_place(*unpacked.staged, &index, {});
}

InstallResult install_unindexed(const char* archive_path) {
  const StagingFolder staging(StagingFolder::Start::kAfresh);
  if (!staging.made())
    return ended(InstallResult::End::kFailed);
  bool archive_at_fault = false;
  const std::optional<Staged> staged =
      stage_archive(archive_path, kStagingFolder, &archive_at_fault);
  if (!staged) {
    return archive_at_fault ? ended(InstallResult::End::kDiffers, "it cannot be unpacked whole")
                            : ended(InstallResult::End::kFailed);
  }
  return move_into_place(*staged, nullptr, {});
}

InstallResult install_staged(const Staged& staged, const PackageIndex& index) {
  const StagingFolder staging(StagingFolder::Start::kAsItIs);
  if (!settle_stage(index, kStagingFolder, staged))
    return ended(InstallResult::End::kFailed);
  return move_into_place(staged, &index, {});
}

InstallResult install_changed(const Staged& staged, const PackageIndex& staged_lines,
                              const PackageIndex& index, const UnchangedFiles& unchanged) {
  const StagingFolder staging(StagingFolder::Start::kAsItIs);
  if (!settle_stage(staged_lines, kStagingFolder, staged))
    return ended(InstallResult::End::kFailed);
  return move_into_place(staged, &index, unchanged);
}

void mark_installation_unfinished() {
  std::error_code ignored;
  fs::create_directory(kStagingFolder, ignored);
}

bool clear_interrupted_installation() {
  const bool interrupted = platform::item_kind(kStagingFolder) != platform::ItemKind::kNothing;
  remove_discarded_stagings();
  discard_staging_folder();
  remove_replaced();
  std::error_code error;
  fs::remove(partial_version_path(), error);
  fs::remove(std::string(kInstalledIndex) + kPartialSuffix, error);
  fs::remove(std::string(kInstalledRecord) + kPartialSuffix, error);
  return interrupted;
}

}  // namespace launcher
