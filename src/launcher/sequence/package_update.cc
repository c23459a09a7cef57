#include "package_update.h"

#include <cstdio>
#include <optional>
#include <string>

#include "archive_totals.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "index_step.h"
#include "install_report.h"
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

// Whether the package must be fetched and installed; the exit code when
// that cannot be told.
std::optional<int> package_due(UserInterface& ui, const FileSource& source, bool force,
                               const RunOptions& options, Due& due) {
  const std::string installed_path = installed_version_path().string();
  due = Due::kYes;
  if (!file_exists(installed_path.c_str()))
    return std::nullopt;
  const std::string installed = package_version_text(installed_path.c_str());

  const StepResult fetched = fetch_fresh(
      ui, source, {kServerPackageVersion, kLocalPackageVersion, EarlierCopy::kRemove, nullptr},
      options);
  if (!fetched)
    return end_failed(ui, fetched, kMessageNoLatestVersion);
  if (!force && package_version_text(kLocalPackageVersion) == installed)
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

// Installs the complete archive kept from an earlier run.
Installation install_kept(UserInterface& ui, const PackageIndex& index, const RunOptions& options) {
  const char* archive_path = kLocalPackageArchive;
  const std::optional<ArchiveTotals> totals = totals_of(index);
  Installation done;
  if (std::optional<DiskShortage> shortage = unpacking_shortage(totals, options)) {
    done.step = {false, shortage};
    return done;
  }
  done.step = unpack_shown(ui, archive_path, totals, 0, [&]() -> StepResult {
    done.install = install_package(archive_path, index);
    return {static_cast<bool>(done.install), std::nullopt};
  });
  return done;
}

// An archive that differs from its index was not the server's package: it
// failed as a download does. A damaged archive would otherwise be installed
// again by the next run in place of a download; one that only did not fit,
// met the client's own item in its way or found a file held open, is kept.
Outcome finished(UserInterface& ui, const Installation& done) {
  log_kept_files(done.install);
  if (done.step)
    return std::nullopt;
  if (done.step.shortage)
    return end_failed(ui, done.step, kMessageCannotExtractPackage);
  switch (done.install.end) {
    case InstallResult::End::kDiffers:
      support_log(archive_differs_line(kLocalPackageArchive, done.install.detail));
      std::remove(kLocalPackageArchive);
      return end_with(ui, kMessageCannotDownloadPackage, kExitFailure);
    case InstallResult::End::kBlocked:
      support_log(item_in_the_way_line(done.install.detail));
      mark_installation_unfinished();
      return end_with(ui, kMessageCannotExtractPackage, kExitFailure);
    case InstallResult::End::kInUse:
      support_log(item_in_use_line(done.install.detail, true));
      mark_installation_unfinished();
      return end_with(ui, kMessageFilesInUse, kExitFailure);
    default:
      std::remove(kLocalPackageArchive);
      return end_with(ui, kMessageCannotExtractPackage, kExitFailure);
  }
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

}  // namespace

Outcome update_package(UserInterface& ui, const FileSource& source, const PackageUpdate& update,
                       const RunOptions& options) {
  Due due = Due::kYes;
  if (std::optional<int> end = package_due(ui, source, update.force, options, due))
    return end;
  if (due == Due::kNo)
    return std::nullopt;
  // A forced run trusts nothing that is installed: without the record every
  // check reads the files, the removal of dropped ones included.
  if (update.force)
    discard_installed_record();
  const ManifestFile* line = listed_line(source, kServerPackageArchive);
  const IndexStep indexed = fetch_package_index(ui, source, options);
  if (!indexed.index)
    return indexed.end;
  // A run cut short finishes from the archive it left, if that is still the
  // server's, rather than download it again.
  const bool resumable =
      update.interrupted || !file_exists(installed_version_path().string().c_str());
  if (resumable && kept_archive_is_current(ui, source, line, options))
    return finished(ui, install_kept(ui, *indexed.index, options));
  // Only what changed, where a package was installed before and the
  // archive's size is known from its line.
  const bool installed_before =
      update.interrupted || file_exists(installed_version_path().string().c_str());
  if (!update.force && installed_before && line != nullptr) {
    const RangeUpdate ranged = update_by_ranges(ui, source, *line, *indexed.index, options);
    if (ranged.end == RangeUpdate::End::kInstalled)
      return std::nullopt;
    if (ranged.end == RangeUpdate::End::kEnded)
      return ranged.outcome;
  }
  return download_and_install(ui, source, line, *indexed.index, options);
}

}  // namespace launcher
