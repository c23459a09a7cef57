#include "range_update.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "busy_scope.h"
#include "changed_entries.h"
#include "download_retries.h"
#include "fetch_step.h"
#include "fixed_names.h"
#include "free_space.h"
#include "installation_end.h"
#include "package_room.h"
#include "platform/platform.h"
#include "range_plan.h"
#include "range_session.h"
#include "range_staging.h"
#include "settings.h"
#include "step_progress.h"
#include "support_log.h"
#include "support_log_lines.h"
#include "unpack_step.h"
#include "util/utils.h"

namespace launcher {

namespace {

RangeUpdate whole_archive(const std::string& url, const std::string& why) {
  support_log(range_fallback_line(url, why));
  return {};
}

RangeUpdate ended(Outcome outcome) {
  return {RangeUpdate::End::kEnded, outcome};
}

// One span's request, tried again while it fails for a passing reason, by
// the same pacing as every download (`pacer`, over the whole update, so that
// every span stored counts as progress).
RangeAnswer fetch_span(RangeSession& session, const ByteSpan& span, const std::string& url,
                       RetryPacer& pacer, std::uint64_t stored, std::uint64_t planned) {
  for (;;) {
    const RangeAnswer answer = session.fetch(span.first, span.last, kLocalPackageSpan);
    if (answer.end != RangeAnswer::End::kFailed)
      return answer;
    support_log(range_failed_line(url, span.first, span.last, answer.failure));
    if (!answer.transient || !pacer.next_try(answer.retry_after_seconds, stored, planned))
      return answer;
  }
}

std::size_t entries_in(const std::vector<ByteSpan>& spans) {
  std::size_t count = 0;
  for (const ByteSpan& span : spans) count += span.entries.size();
  return count;
}

// The file that holds one span's bytes goes on every way out of the update.
struct SpanFile {
  SpanFile() = default;
  ~SpanFile() { std::remove(kLocalPackageSpan); }
  SpanFile(const SpanFile&) = delete;
  SpanFile& operator=(const SpanFile&) = delete;
};

// Fetches and stages every span; nothing when all of them were staged, else
// how the update ends.
std::optional<RangeUpdate> stage_all(UserInterface& ui, RangeStaging& staging,
                                     const std::vector<ByteSpan>& spans, const FileSource& source,
                                     const std::string& base, const ManifestFile& archive,
                                     const RunOptions& options) {
  const std::string url = server_file_url(base, kServerPackageArchive);
  const BusyScope busy(ui, kCaptionDownloadingPackage);
  const ProgressScope progress(ProgressUnit::kBytes, planned_bytes(spans));
  RangeSession session(url, archive.size, options);
  const SpanFile span_file;
  RetryPacer pacer(options.retry, retry_notice(ui, kCaptionDownloadingPackage, options));
  std::uint64_t stored = 0;
  for (const ByteSpan& span : spans) {
    const RangeAnswer answer = fetch_span(session, span, url, pacer, stored, planned_bytes(spans));
    if (answer.end == RangeAnswer::End::kNotRanged)
      return whole_archive(url, answer.failure);
    // An error answer to a range (a proxy or firewall that refuses ranges,
    // a 5xx that lasts) says nothing of the plain GET, which most such
    // servers still answer: the same run takes the whole archive.
    if (answer.end == RangeAnswer::End::kFailed && answer.status >= 400)
      return whole_archive(
          url, "the range was answered with HTTP status " + std::to_string(answer.status));
    // No answer at all: with copies of the server to go to, the whole
    // archive is asked of them; otherwise the next run goes on with what is
    // still missing.
    if (answer.end == RangeAnswer::End::kFailed && bases_to_try(source).size() > 1) {
      pass_over(source, base, answer.failure);
      return whole_archive(url, answer.failure);
    }
    if (answer.end == RangeAnswer::End::kFailed)
      return ended(std::nullopt);
    std::string fault;
    const bool staged = staging.add(kLocalPackageSpan, span, fault);
    // Bytes that are no zip at all are as wrong as an entry that differs;
    // and where the disk failed, the whole archive's own checks tell.
    if (!staged) {
      return whole_archive(url, fault.empty() ? "the range could not be unpacked"
                                              : "an entry differs from its index: " + fault);
    }
    stored += span.size();
  }
  return std::nullopt;
}

Outcome install_staged_spans(UserInterface& ui, RangeStaging& staging, const PackageIndex& index,
                             std::size_t entries) {
  InstallResult installed;
  const StepResult step =
      unpack_shown(ui, kServerPackageArchive, ArchiveTotals{entries, index.unpacked}, 0, [&] {
        installed = staging.install();
        return StepResult{static_cast<bool>(installed), std::nullopt};
      });
  return installation_end(ui, step, installed, PackageRoad::kRanges);
}

}  // namespace

RangeUpdate update_by_ranges(UserInterface& ui, const FileSource& source,
                             const ManifestFile& archive, const PackageIndex& index,
                             const RunOptions& options) {
  const std::string base = bases_to_try(source).front();
  const std::string url = server_file_url(base, kServerPackageArchive);
  const auto began = std::chrono::steady_clock::now();
  const ChangedEntries changed = entries_to_fetch(index);
  const std::vector<ByteSpan> spans =
      plan_spans(index, changed.fetch, archive.size, kRangeJoinGapBytes);
  if (spans.empty())
    return whole_archive(url, "the index does not fit the archive");
  const std::uint64_t asked = planned_bytes(spans);
  if (asked > archive.size / 2) {
    return whole_archive(
        url, std::to_string(asked) + " of its " + std::to_string(archive.size) + " bytes changed");
  }
  if (std::optional<DiskShortage> shortage =
          package_shortage(room_for_spans(index, spans), options.free_space)) {
    return ended(end_failed(ui, {false, shortage}, kMessageCannotDownloadPackage));
  }
  const std::size_t entries = entries_in(spans);
  RangeStaging staging(index, changed.unchanged);
  if (!staging.made())
    return ended(end_with(ui, kMessageCannotExtractPackage, kExitFailure));
  if (std::optional<RangeUpdate> stopped =
          stage_all(ui, staging, spans, source, base, archive, options)) {
    support_log(range_update_line(url, entries, index.entries.size(), asked, archive.size, false,
                                  since(began)));
    if (stopped->end == RangeUpdate::End::kEnded && !stopped->outcome)
      stopped->outcome = end_with(ui, kMessageCannotDownloadPackage, kExitFailure);
    return *stopped;
  }
  const Outcome installed = install_staged_spans(ui, staging, index, entries);
  support_log(range_update_line(url, entries, index.entries.size(), asked, archive.size, !installed,
                                since(began)));
  if (installed)
    return ended(installed);
  // The archive of an earlier version only takes room now.
  std::remove(kLocalPackageArchive);
  return {RangeUpdate::End::kInstalled, std::nullopt};
}

}  // namespace launcher
