#include "package_update.h"

#include <cstdio>
#include <optional>
#include <string>

#include "archive_totals.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "kept_archive.h"
#include "package_install.h"
#include "step_progress.h"
#include "streamed_stage.h"
#include "streamed_stage_check.h"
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

// Installs what `stream` staged while the archive arrived, once that holds
// against the complete archive; otherwise the complete file, its space
// checked first (the staging's is free again by then). One indicator spans
// both, and one reading of the central directory serves the count, the
// space check, the log and the settling.
StepResult install_streamed(UserInterface& ui, StreamedStage& stream, const RunOptions& options) {
  const char* archive_path = kLocalPackageArchive;
  const std::optional<CentralDirectory> directory = read_central_directory(archive_path);
  std::optional<ArchiveTotals> totals;
  if (directory)
    totals = directory->totals;
  return unpack_shown(ui, archive_path, totals, stream.staged_entries(), [&]() -> StepResult {
    const std::optional<Staged> staged =
        stream.finish([](std::uint64_t count) { progress_set(count); });
    if (staged && directory && settle_streamed_stage(*directory, kStagingFolder, *staged))
      return {install_staged(*staged), std::nullopt};
    support_log(stream_dropped_line(archive_path));
    if (std::optional<DiskShortage> shortage = unpacking_shortage(totals, options))
      return {false, shortage};
    progress_set(0);
    return {install_package(archive_path), std::nullopt};
  });
}

// A damaged archive would otherwise be installed again by the next run in
// place of a download; one that only did not fit is kept.
Outcome installed_or_dropped(UserInterface& ui, const StepResult& installed) {
  if (installed)
    return std::nullopt;
  if (!installed.shortage)
    std::remove(kLocalPackageArchive);
  return end_failed(ui, installed, kMessageCannotExtractPackage);
}

// Downloads the archive, unpacking it while it arrives, and installs it.
Outcome download_and_install(UserInterface& ui, const FileSource& source, const ManifestFile* line,
                             const RunOptions& options) {
  StreamedStage stream(kLocalPackageArchive, line != nullptr ? line->size : 0, options.free_space);
  Fetch fetch{kServerPackageArchive, kLocalPackageArchive, EarlierCopy::kRemove,
              kCaptionDownloadingPackage};
  fetch.check = [&stream](std::unique_ptr<BodyCheck> inner) {
    return stream.check_for(std::move(inner));
  };
  const StepResult fetched = fetch_listed(ui, source, fetch, line, options);
  if (!fetched)
    return end_failed(ui, fetched, kMessageCannotDownloadPackage);
  return installed_or_dropped(ui, install_streamed(ui, stream, options));
}

}  // namespace

Outcome update_package(UserInterface& ui, const FileSource& source, const PackageUpdate& update,
                       const RunOptions& options) {
  Due due = Due::kYes;
  if (std::optional<int> end = package_due(ui, source, update.force, options, due))
    return end;
  if (due == Due::kNo)
    return std::nullopt;
  const ManifestFile* line = listed_line(source, kServerPackageArchive);
  // A run cut short finishes from the archive it left, if that is still the
  // server's, rather than download it again.
  const bool resumable =
      update.interrupted || !file_exists(installed_version_path().string().c_str());
  if (resumable && kept_archive_is_current(ui, source, line, options))
    return installed_or_dropped(ui,
                                unpack_with(ui, kLocalPackageArchive, options, install_package));
  return download_and_install(ui, source, line, options);
}

}  // namespace launcher
