#include "package_update.h"

#include <cstdio>
#include <optional>
#include <string>

#include "archive_totals.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "index_step.h"
#include "installation_end.h"
#include "installed_record.h"
#include "kept_archive.h"
#include "package_install.h"
#include "range_update.h"
#include "step_progress.h"
#include "streamed_stage.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "unpack_step.h"
#include "util/utils.h"
#include "version_text.h"

namespace launcher {

namespace {

enum class Due { kNo, kYes };

// Whether a rollout under way leaves this installation on `installed`: the
// version it replaces, with the installation's group outside its share. A
// forced run and one that finishes an installation cut short take the new
// version whatever the rollout says.
bool held_back(const FileSource& source, const std::string& installed, const std::string& newer,
               const PackageUpdate& update) {
  if (update.force || update.interrupted || !source.manifest || !source.manifest->rollout)
    return false;
  const Rollout& rollout = *source.manifest->rollout;
  if (installed != rollout.replaces)
    return false;
  const unsigned group = group_of(source);
  if (group < rollout.share)
    return false;
  support_log(rollout_held_back_line(installed, newer, group, rollout.share));
  return true;
}

// Whether the package must be fetched and installed; the exit code when
// that cannot be told.
std::optional<int> package_due(UserInterface& ui, const FileSource& source,
                               const PackageUpdate& update, const RunOptions& options, Due& due) {
  const std::string installed_path = installed_version_path().string();
  due = Due::kYes;
  if (!file_exists(installed_path.c_str()))
    return std::nullopt;
  const std::string installed = package_version_text(installed_path.c_str());

  const StepResult fetched = fetch_current(
      ui, source, {kServerPackageVersion, kLocalPackageVersion, EarlierCopy::kRemove, nullptr},
      options);
  if (!fetched)
    return end_failed(ui, fetched, kMessageNoLatestVersion);
  const std::string newer = package_version_text(kLocalPackageVersion);
  if (!update.force && newer == installed)
    due = Due::kNo;
  else if (held_back(source, installed, newer, update))
    due = Due::kNo;
  return std::nullopt;
}

// How the installation ended, beside the step's result: the sequence's
// message and what becomes of the archive depend on it.
struct Installation {
  StepResult step;
  InstallResult install;
};

ArchiveTotals totals_of(const PackageIndex& index) {
  return {index.entries.size(), index.unpacked};
}

// Installs what `stream` staged while the archive arrived, held to the
// index; otherwise the complete file, its space checked first (the staging's
// is free again by then). One indicator spans both.
Installation install_streamed(UserInterface& ui, StreamedStage& stream, const PackageIndex& index,
                              const RunOptions& options) {
  const char* archive_path = kLocalPackageArchive;
  const std::optional<ArchiveTotals> totals = totals_of(index);
  Installation done;
  done.step = unpack_shown(ui, archive_path, totals, stream.staged_entries(), [&]() -> StepResult {
    const std::optional<Staged> staged =
        stream.finish([](std::uint64_t count) { progress_set(count); });
    if (std::optional<std::string> refusal = stream.refusal()) {
      done.install.end = InstallResult::End::kDiffers;
      done.install.detail = *refusal;
      return {};
    }
    if (staged) {
      done.install = install_staged(*staged, index);
      return {static_cast<bool>(done.install), std::nullopt};
    }
    support_log(stream_dropped_line(archive_path));
    if (std::optional<DiskShortage> shortage = unpacking_shortage(totals, options))
      return {false, shortage};
    progress_set(0);
    done.install = install_package(archive_path, index);
    return {static_cast<bool>(done.install), std::nullopt};
  });
  return done;
}

// Installs the complete archive on the disk (kept from an earlier run, or
// just downloaded without an index to stage it by): held to `index`, or,
// where the server has none, to the archive's own directory, whose sizes then
// tell the room it needs.
Installation install_complete(UserInterface& ui, const PackageIndex* index,
                              const RunOptions& options) {
  const char* archive_path = kLocalPackageArchive;
  const std::optional<ArchiveTotals> totals =
      index != nullptr ? totals_of(*index) : archive_totals(archive_path);
  Installation done;
  if (std::optional<DiskShortage> shortage = unpacking_shortage(totals, options)) {
    done.step = {false, shortage};
    return done;
  }
  done.step = unpack_shown(ui, archive_path, totals, 0, [&]() -> StepResult {
    done.install =
        index != nullptr ? install_package(archive_path, *index) : install_unindexed(archive_path);
    return {static_cast<bool>(done.install), std::nullopt};
  });
  return done;
}

Outcome finished(UserInterface& ui, const Installation& done) {
  return installation_end(ui, done.step, done.install, PackageRoad::kArchive);
}

// Downloads the archive, unpacking it while it arrives, and installs it.
// The stage is gone (its staging folder with it) before the installation's
// end is told, which may leave the mark of an installation cut short.
Outcome download_and_install(UserInterface& ui, const FileSource& source, const ManifestFile* line,
                             const PackageIndex& index, const RunOptions& options) {
  Installation done;
  {
    StreamedStage stream(kLocalPackageArchive, line != nullptr ? line->size : 0, options.free_space,
                         index);
    Fetch fetch{kServerPackageArchive, kLocalPackageArchive, EarlierCopy::kRemove,
                kCaptionDownloadingPackage};
    fetch.check = [&stream](std::unique_ptr<BodyCheck> inner) {
      return stream.check_for(std::move(inner));
    };
    const StepResult fetched = fetch_listed(ui, source, fetch, line, options);
    if (!fetched) {
      if (std::optional<std::string> refusal = stream.refusal())
        support_log(archive_differs_line(kServerPackageArchive, *refusal));
      return end_failed(ui, fetched, kMessageCannotDownloadPackage);
    }
    done = install_streamed(ui, stream, index, options);
  }
  return finished(ui, done);
}

// Without an index nothing can be held to the archive while it arrives: it
// is downloaded whole, then installed as a kept one is.
Outcome download_unindexed(UserInterface& ui, const FileSource& source, const ManifestFile* line,
                           const RunOptions& options) {
  const Fetch fetch{kServerPackageArchive, kLocalPackageArchive, EarlierCopy::kRemove,
                    kCaptionDownloadingPackage};
  const StepResult fetched = fetch_listed(ui, source, fetch, line, options);
  if (!fetched)
    return end_failed(ui, fetched, kMessageCannotDownloadPackage);
  return finished(ui, install_complete(ui, nullptr, options));
}

}  // namespace

Outcome update_package(UserInterface& ui, const FileSource& source, const PackageUpdate& update,
                       const RunOptions& options) {
  Due due = Due::kYes;
  if (std::optional<int> end = package_due(ui, source, update, options, due))
    return end;
  if (due == Due::kNo)
    return std::nullopt;
  // A forced run trusts nothing that is installed: without the record every
  // check reads the files, the removal of dropped ones included.
  if (update.force)
    discard_installed_record();
  const ManifestFile* line = listed_line(source, kServerPackageArchive);
  const IndexStep indexed = fetch_package_index(ui, source, options);
  if (indexed.end)
    return indexed.end;
  const PackageIndex* index = indexed.index ? &*indexed.index : nullptr;
  // A run cut short finishes from the archive it left, if that is still the
  // server's, rather than download it again.
  const bool resumable =
      update.interrupted || !file_exists(installed_version_path().string().c_str());
  if (resumable && kept_archive_is_current(ui, source, line, options))
    return finished(ui, install_complete(ui, index, options));
  // Only what changed, where a package was installed before and the
  // archive's size is known from its line.
  const bool installed_before =
      update.interrupted || file_exists(installed_version_path().string().c_str());
  if (!update.force && installed_before && line != nullptr && index != nullptr) {
    const RangeUpdate ranged = update_by_ranges(ui, source, *line, *index, options);
    if (ranged.end == RangeUpdate::End::kInstalled)
      return std::nullopt;
    if (ranged.end == RangeUpdate::End::kEnded)
      return ranged.outcome;
  }
  if (index == nullptr)
    return download_unindexed(ui, source, line, options);
  return download_and_install(ui, source, line, *index, options);
}

}  // namespace launcher
