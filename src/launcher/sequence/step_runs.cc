/*
 * Carries out downloads and unpackings under the busy indicator and turns each into a StepResult.
 * fetch_fresh settles whether the file may be asked for and fits, then composes the body check and
 * the retry notice for fetch_retrying. Unpacking and installing meet in unpack_shown, which owns
 * the indicator, the entry count and the log line, while its callers supply the actual work as a
 * function. An install with a stream first tries what was staged during the download and falls
 * back to the complete archive.
 */
#include "step_runs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "archive_totals.h"
#include "busy_scope.h"
#include "download.h"
#include "download_log_lines.h"
#include "download_resume.h"
#include "download_retries.h"
#include "extract_archive.h"
#include "fixed_names.h"
#include "listed_body.h"
#include "package_install.h"
#include "settings.h"
#include "step_progress.h"
#include "streamed_stage_check.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "util/utils.h"

namespace launcher {

namespace {

// The pause is rounded up to whole seconds, so that a short one does not read as zero: 1 ms gives
// 1, 1000 ms gives 1 and 1500 ms gives 2.
std::string retry_caption(const char* caption, int retry, std::chrono::milliseconds pause) {
  const long long seconds = (pause.count() + 999) / 1000;
  // The first snprintf only measures. The buffer then gets one char more for the terminating null,
  // which the returned length leaves out.
  const int length =
      std::snprintf(nullptr, 0, kCaptionRetrying, caption, seconds, retry, kDownloadRetries);
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::snprintf(text.data(), text.size(), kCaptionRetrying, caption, seconds, retry,
                kDownloadRetries);
  return text.data();
}

}  // namespace

std::string failure_message(const StepResult& result, const char* otherwise) {
  return result.shortage ? shortage_message(*result.shortage) : otherwise;
}

// The manifest and space checks come before the earlier copy is removed, so a download that is
// never asked for leaves that copy in place.
StepResult fetch_fresh(UserInterface& ui, const FileSource& source, const Fetch& fetch) {
  const ManifestFile* line = listed_line(source, fetch.server_name);
  // Without a verifying source a missing line is no failure: the download goes on with no listed
  // size and no ListedBody check.
  if (source.verifies() && line == nullptr) {
    support_log(skipped_download_line(server_file_url(source.base_url, fetch.server_name),
                                      "not listed in the manifest"));
    return {};
  }
  if (line != nullptr) {
    // A part kept from an earlier run is already on the volume.
    const std::uint64_t kept = std::min(kept_part_bytes(fetch.local_name), line->size);
    // The kept bytes were capped at the listed size because the subtraction is unsigned: 120 kept
    // bytes of a 100-byte file ask for 0 more, where an uncapped difference would wrap to a huge
    // number.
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
  // Declared outside the block so that it outlives the indicator and the progress, which end with
  // the block before the result is logged and judged.
  DownloadAttempt fetched;
  {
    // Optional, so that a fetch without a caption never creates the scope and shows nothing.
    std::optional<BusyScope> busy;
    if (fetch.caption != nullptr)
      busy.emplace(ui, fetch.caption);
    const ProgressScope progress(ProgressUnit::kBytes, line != nullptr ? line->size : 0);
    // A factory and not a single check, so that each call builds a fresh ListedBody and no attempt
    // inherits what another has counted. It stays empty when there is neither a line nor a stream.
    MakeCheck make_check;
    if (line != nullptr)
      make_check = [line] { return std::make_unique<ListedBody>(*line); };
    if (fetch.stream != nullptr) {
      // The capture takes the earlier factory before the assignment replaces it, so the new one
      // wraps the old and does not call itself. With no manifest line the stream's check gets a
      // null inner check.
      make_check = [listed = std::move(make_check), stream = fetch.stream] {
        return stream->check_for(listed ? listed() : nullptr);
      };
    }
    RetryNotice tell_user;
    if (fetch.caption != nullptr) {
      // A call with a pause shows the countdown caption; a call without one puts the plain caption
      // back.
      tell_user = [&ui, &fetch](int retry, std::optional<std::chrono::milliseconds> pause) {
        ui.retitle_busy(pause ? retry_caption(fetch.caption, retry, *pause).c_str()
                              : fetch.caption);
      };
    }
    fetched = fetch_retrying(url.c_str(), fetch.local_name, make_check, tell_user);
  }
  support_log(download_line(url, fetched, since(began), line != nullptr));
  // A shortage is passed on before the result is judged, so that the step can name the disk as the
  // cause.
  if (fetched.shortage)
    return {false, fetched.shortage};
  const bool stored = fetched.result == DownloadResult::kStored;
  // The file must exist in either case, so even a download reported as stored fails the step when
  // nothing is there.
  const bool counts = stored || (fetch.earlier == EarlierCopy::kRemove && !source.verifies());
  return {counts && file_exists(fetch.local_name), std::nullopt};
}

namespace {

// Takes totals already read, which spares the callers below a second reading of the archive.
// Unknown totals count as no shortage, and the unpacking is tried.
std::optional<DiskShortage> unpacking_shortage(const std::optional<ArchiveTotals>& totals) {
  return totals ? check_free_space(".", totals->unpacked_bytes) : std::nullopt;
}

}  // namespace

std::optional<DiskShortage> unpacking_shortage(const char* archive_path) {
  return unpacking_shortage(archive_totals(archive_path));
}

namespace {

// Runs `unpacker` under the "Extracting..." indicator, counting entries out
// of the archive's total from `already_done`, and logs the result unless the
// unpacker found the disk too small.
template <typename Unpacker>
StepResult unpack_shown(UserInterface& ui, const char* archive_path,
                        const std::optional<ArchiveTotals>& totals, std::uint64_t already_done,
                        Unpacker unpacker) {
  // Kept as optionals so that the log can tell an unknown total from zero; the progress simply
  // gets 0 for it.
  std::optional<std::uint64_t> entries;
  std::optional<std::uint64_t> bytes;
  if (totals) {
    entries = totals->entries;
    bytes = totals->unpacked_bytes;
  }
  const BusyScope busy(ui, kCaptionExtracting);
  const ProgressScope progress(ProgressUnit::kFiles, entries.value_or(0), already_done);
  const auto began = std::chrono::steady_clock::now();
  const StepResult result = unpacker();
  if (!result.shortage)
    support_log(unpacked_line(archive_path, result.done, entries, bytes, since(began)));
  return result;
}

StepResult unpack_with(UserInterface& ui, const char* archive_path,
                       bool (*unpacker)(const char* archive_path)) {
  // One reading of the headers serves the space check, the count and the log.
  const std::optional<ArchiveTotals> totals = archive_totals(archive_path);
  // Returns before unpack_shown, so a shortage found here brings up no indicator and no unpacking
  // log line.
  if (std::optional<DiskShortage> shortage = unpacking_shortage(totals))
    return {false, shortage};
  return unpack_shown(ui, archive_path, totals, 0, [&] {
    return StepResult{unpacker(archive_path), std::nullopt};
  });
}

// Installs what the stream staged while the archive arrived, once it holds
// against the complete archive; otherwise the complete file, its space
// checked first (the staging's is free again by then). One indicator spans
// both, and one reading of the central directory serves the count, the
// space check, the log and the settling.
StepResult install_from_stream(UserInterface& ui, const char* archive_path, StreamedStage& stream) {
  // Without a readable directory the totals stay empty and the staged entries cannot be settled,
  // so the install takes the complete file.
  const std::optional<CentralDirectory> directory = read_central_directory(archive_path);
  std::optional<ArchiveTotals> totals;
  if (directory)
    totals = directory->totals;
  // The count starts at what is already staged, so the progress goes on from the download's work.
  return unpack_shown(ui, archive_path, totals, stream.staged_entries(), [&]() -> StepResult {
    // finish() comes first, since it yields the final staging that is settled and installed below.
    const std::optional<Staged> staged =
        stream.finish([](std::uint64_t count) { progress_set(count); });
    // The order of the tests matters: both optionals are known to hold a value before
    // settle_streamed_stage reads them.
    if (staged && directory && settle_streamed_stage(*directory, kStagingFolder, *staged))
      return {install_staged(*staged), std::nullopt};
    support_log(stream_dropped_line(archive_path));
    // The space check waits until the stream is given up, and returning from inside the lambda
    // lets unpack_shown see the shortage and leave out its log line.
    if (std::optional<DiskShortage> shortage = unpacking_shortage(totals))
      return {false, shortage};
    // install_package starts over from the first entry, so the count reached by the stream must
    // not stay.
    progress_set(0);
    return {install_package(archive_path), std::nullopt};
  });
}

}  // namespace

StepResult unpack(UserInterface& ui, const char* archive_path) {
  return unpack_with(ui, archive_path, extract_archive);
}

StepResult install(UserInterface& ui, const char* archive_path, StreamedStage* stream) {
  if (stream != nullptr)
    return install_from_stream(ui, archive_path, *stream);
  return unpack_with(ui, archive_path, install_package);
}

}  // namespace launcher
