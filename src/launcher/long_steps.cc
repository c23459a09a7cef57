/*
 * Runs the launcher's slow steps, downloading, unpacking and installing, with a progress count
 * that the busy indicator can show. A download may feed a StreamedStage while it arrives;
 * install() later settles that staging and unpacks the complete file when it does not hold.
 * Results come back as a StepResult, and a shortage of disk space in it takes precedence over the
 * step's own text in failure_message(). Relative names and the free-space checks refer to the
 * current folder, so callers must have changed into the right one first.
 */
#include "long_steps.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "archive_size.h"
#include "body_checks.h"
#include "busy_scope.h"
#include "constants.h"
#include "download.h"
#include "download_resume.h"
#include "download_retries.h"
#include "extract_archive.h"
#include "package_install.h"
#include "settings.h"
#include "settle_stage.h"
#include "step_progress.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "util/utils.h"

namespace launcher {

namespace {

std::string retry_caption(const char* caption, int retry, std::chrono::milliseconds pause) {
  // Rounds up to whole seconds, so a short pause is not announced as 0: 1500 ms gives 2499 / 1000
  // = 2, and 1 ms gives 1.
  const long long seconds = (pause.count() + 999) / 1000;
  const int length =
      std::snprintf(nullptr, 0, kCaptionRetrying, caption, seconds, retry, kDownloadRetries);
  // The measuring call returns the length without the terminating null, hence the extra byte.
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kCaptionRetrying, caption, seconds, retry,
                kDownloadRetries);
  return text.data();
}

}  // namespace

std::string failure_message(const StepResult& result, const char* otherwise) {
  return result.shortage ? shortage_message(*result.shortage) : otherwise;
}

StepResult fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch) {
  const ManifestFile* line = listed_line(source, fetch.server_name);
  // A missing line stops the download only when the source verifies; otherwise the file is fetched
  // without a listed check and without a space check here.
  if (source.verifies() && line == nullptr) {
    std::fprintf(stderr, "ERROR: %s is not listed in the manifest; it is not downloaded\n",
                 fetch.server_name);
    support_log(skipped_download_line(server_file_url(source.base_url, fetch.server_name),
                                      "not listed in the manifest"));
    return {};
  }
  if (line != nullptr) {
    // A part kept from an earlier run is already on the volume.
    const std::uint64_t kept = std::min(kept_part_bytes(fetch.local_name), line->size);
    // The cap on the kept bytes stops this unsigned subtraction from wrapping: for a listed size
    // of 100, a part of 30 asks for 70 more, and one of 120 asks for 0.
    if (std::optional<DiskShortage> shortage = check_free_space(".", line->size - kept)) {
      support_log(skipped_download_line(server_file_url(source.base_url, fetch.server_name),
                                        shortage_message(*shortage)));
      return {false, shortage};
    }
  }
  if (fetch.earlier == EarlierCopy::kRemove)
    std::remove(fetch.local_name);
  const std::string url = server_file_url(source.base_url, fetch.server_name);
  const auto began = std::chrono::steady_clock::now();
  DownloadAttempt fetched;
  {
    // Stays empty without a caption, so no indicator starts. The enclosing block ends the progress
    // count first and the indicator second, both before the result is logged and returned.
    std::optional<BusyScope> busy;
    if (fetch.caption != nullptr)
      busy.emplace(ui, fetch.caption);
    const ProgressScope progress(ProgressUnit::kBytes, line != nullptr ? line->size : 0);
    MakeCheck make_check;
    if (line != nullptr)
      make_check = [line] { return std::make_unique<ListedBody>(*line); };
    if (fetch.stream != nullptr) {
      // The old maker is moved into the new lambda before the assignment replaces it. It may be
      // empty when there is no manifest line, and the stream then gets a null inner check.
      make_check = [listed = std::move(make_check), stream = fetch.stream] {
        return stream->check_for(listed ? listed() : nullptr);
      };
    }
    RetryNotice tell_user;
    if (fetch.caption != nullptr) {
      // A notice with a pause announces the coming retry; one without a pause puts the plain
      // caption back.
      tell_user = [&ui, &fetch](int retry, std::optional<std::chrono::milliseconds> pause) {
        ui.retitle_busy(pause ? retry_caption(fetch.caption, retry, *pause).c_str()
                              : fetch.caption);
      };
    }
    fetched = fetch_retrying(url.c_str(), fetch.local_name, make_check, tell_user);
  }
  support_log(download_line(url, fetched, since(began), line != nullptr));
  if (fetched.shortage)
    return {false, fetched.shortage};
  const bool stored = fetched.result == DownloadResult::kStored;
  // After a removal, a file found now cannot be the earlier copy, so without verification its
  // presence is enough. A kept copy could be the old file, and a verified source needs its check
  // passed, so both require a stored result.
  const bool counts = stored || (fetch.earlier == EarlierCopy::kRemove && !source.verifies());
  return {counts && file_exists(fetch.local_name), std::nullopt};
}

namespace {

// Unknown totals report no shortage, which leaves an archive with unreadable headers for the
// unpacker to judge.
std::optional<DiskShortage> unpacking_shortage(const std::optional<ArchiveTotals>& totals) {
  return totals ? check_free_space(".", totals->unpacked_bytes) : std::nullopt;
}

}  // namespace

std::optional<DiskShortage> unpacking_shortage(const char* archive_path) {
  return unpacking_shortage(archive_totals(archive_path));
}

namespace {

StepResult unpack_with(UserInterface& ui, const char* archive_path,
                       bool (*unpacker)(const char* archive_path)) {
  // One reading of the headers serves the space check, the count and the log.
  const std::optional<ArchiveTotals> totals = archive_totals(archive_path);
  // Checked before the busy scope opens, so a shortage returns without starting the indicator or
  // unpacking anything.
  if (std::optional<DiskShortage> shortage = unpacking_shortage(totals))
    return {false, shortage};
  const BusyScope busy(ui, kCaptionExtracting);
  std::optional<std::uint64_t> entries;
  std::optional<std::uint64_t> bytes;
  if (totals) {
    entries = totals->entries;
    bytes = totals->unpacked_bytes;
  }
  // A total of 0 means unknown, so the window sweeps when the headers gave no count.
  const ProgressScope progress(ProgressUnit::kFiles, entries.value_or(0));
  const auto began = std::chrono::steady_clock::now();
  const bool whole = unpacker(archive_path);
  support_log(unpacked_line(archive_path, whole, entries, bytes, since(began)));
  return {whole, std::nullopt};
}

}  // namespace

StepResult unpack(UserInterface& ui, const char* archive_path) {
  return unpack_with(ui, archive_path, extract_archive);
}

namespace {

// The staging the stream did while the archive arrived, settled against the
// complete archive; nothing when there is none to install.
std::optional<Staged> settled_stage(const char* archive_path, StreamedStage& stream) {
  std::optional<Staged> staged = stream.finish([](std::uint64_t count) { progress_set(count); });
  // Settling needs a finished staging, so finish() must come first. A stream that staged nothing
  // and a staging that does not match end alike: one log line and an empty result.
  if (staged && settle_streamed_stage(archive_path, kStagingFolder, *staged))
    return staged;
  support_log(stream_dropped_line(archive_path));
  return std::nullopt;
}

// One indicator spans the wait for the staging and, where that does not
// hold, the unpacking of the complete file.
StepResult install_from_stream(UserInterface& ui, const char* archive_path, StreamedStage& stream) {
  const std::optional<ArchiveTotals> totals = archive_totals(archive_path);
  std::optional<std::uint64_t> entries;
  std::optional<std::uint64_t> bytes;
  if (totals) {
    entries = totals->entries;
    bytes = totals->unpacked_bytes;
  }
  const BusyScope busy(ui, kCaptionExtracting);
  // Starts at what the stream has already staged, so the count does not begin at zero for work
  // done during the download.
  const ProgressScope progress(ProgressUnit::kFiles, entries.value_or(0), stream.staged_entries());
  const auto began = std::chrono::steady_clock::now();
  bool whole = false;
  if (const std::optional<Staged> staged = settled_stage(archive_path, stream)) {
    whole = install_staged(*staged);
  } else {
    // The staging's space is free again; the complete file needs all of it.
    if (std::optional<DiskShortage> shortage = unpacking_shortage(totals))
      return {false, shortage};
    // The complete file is unpacked from its first entry, so the count left by the staging no
    // longer applies.
    progress_set(0);
    whole = install_package(archive_path);
  }
  support_log(unpacked_line(archive_path, whole, entries, bytes, since(began)));
  return {whole, std::nullopt};
}

}  // namespace

// A null stream means nothing was staged during the download, and the package is installed
// straight from the archive.
StepResult install(UserInterface& ui, const char* archive_path, StreamedStage* stream) {
  if (stream != nullptr)
    return install_from_stream(ui, archive_path, *stream);
  return unpack_with(ui, archive_path, install_package);
}

}  // namespace launcher
