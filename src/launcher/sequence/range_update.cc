#include "range_update.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "background_removal.h"
#include "busy_scope.h"
#include "changed_entries.h"
#include "download_retries.h"
#include "fetch_step.h"
#include "file_bytes.h"
#include "fixed_names.h"
#include "free_space.h"
#include "installation_end.h"
#include "package_room.h"
#include "patch_plan.h"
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

// The empty braces give a RangeUpdate with its default end, kWholeArchive. Logging the reason here
// keeps every way back to the whole archive explained in the support log.
RangeUpdate whole_archive(const std::string& url, const std::string& why) {
  support_log(range_fallback_line(url, why));
  return {};
}

// An empty outcome is provisional: stage_all passes one up for a failed request, and
// update_by_ranges puts the exit code in once it has shown the message.
RangeUpdate ended(Outcome outcome) {
  return {RangeUpdate::End::kEnded, outcome};
}

// One span's request, tried again while it fails for a passing reason, by
// the same pacing as every download (`pacer`, over the whole update, so that
// every span stored counts as progress).
RangeAnswer fetch_span(RangeSession& session, const ByteSpan& span, const std::string& url,
                       RetryPacer& pacer, std::uint64_t stored, std::uint64_t planned,
                       const char* local_path = kLocalPackageSpan) {
  for (;;) {
    const RangeAnswer answer = session.fetch(span.first, span.last, local_path);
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
  explicit SpanFile(const char* path = kLocalPackageSpan) : path_(path) {}
  ~SpanFile() { std::remove(path_); }
  SpanFile(const SpanFile&) = delete;
  SpanFile& operator=(const SpanFile&) = delete;

 private:
  const char* path_;
};

// The entries to fetch, split by how they come: the patch of each entry
// that comes by patch (rising, as the patches lie in their file) and the
// entries that come by their range.
struct PatchChoice {
  std::vector<std::size_t> patches;
  std::vector<std::size_t> by_range;
};

// Patches come only from a patch file the manifest lists, so that its size
// is known and its bytes are the publisher's.
PatchChoice choose_patches(const ChangedEntries& changed, const ManifestFile* patch_file) {
  PatchChoice choice;
  for (const std::size_t entry : changed.fetch) {
    const auto patch = changed.patch_for.find(entry);
    if (patch_file != nullptr && patch != changed.patch_for.end())
      choice.patches.push_back(patch->second);
    else
      choice.by_range.push_back(entry);
  }
  std::sort(choice.patches.begin(), choice.patches.end());
  return choice;
}

// What the patches applied saved against their entries' stored bytes.
struct PatchesApplied {
  std::size_t entries = 0;
  std::uint64_t saved = 0;
};

// Fetches the patch spans and stages what each patch makes; gives the
// entries whose patch was refused or could not be fetched, which come by
// their range instead.
std::vector<std::size_t> stage_patches(UserInterface& ui, RangeStaging& staging,
                                       const std::vector<ByteSpan>& spans,
                                       const PackageIndex& index, const std::string& url,
                                       const ManifestFile& patch_file, const RunOptions& options,
                                       PatchesApplied& applied) {
  std::vector<std::size_t> refused;
  const std::uint64_t planned = planned_bytes(spans);
  const ProgressScope progress(ProgressUnit::kBytes, planned);
  RangeSession session(url, patch_file.size, options);
  const SpanFile span_file(kLocalPatchSpan);
  RetryPacer pacer(options.retry, retry_notice(ui, kCaptionDownloadingPackage, options));
  std::uint64_t stored = 0;
  for (const ByteSpan& span : spans) {
    const RangeAnswer answer =
        fetch_span(session, span, url, pacer, stored, planned, kLocalPatchSpan);
    FileBytes bytes(kLocalPatchSpan, span.first);
    const std::atomic<bool> running{false};
    for (const std::size_t i : span.entries) {
      const IndexPatch& patch = index.patches[i];
      std::vector<unsigned char> data(static_cast<std::size_t>(patch.size));
      std::string fault = "its range of " + quoted(url) + " was not had: " + answer.failure;
      const bool staged = answer.end == RangeAnswer::End::kRange &&
                          bytes.read(patch.offset, data.data(), data.size(), running) ==
                              ArchiveBytes::Got::kThere &&
                          staging.add_patched(patch, data, fault);
      if (!staged) {
        support_log(patch_refused_line(fault));
        refused.push_back(patch.entry);
        continue;
      }
      const IndexEntry& line = index.entries[patch.entry];
      ++applied.entries;
      applied.saved += line.compressed > patch.size ? line.compressed - patch.size : 0;
    }
    stored += span.size();
  }
  return refused;
}

// Fetches and stages every span; nothing when all of them were staged, else
// how the update ends.
std::optional<RangeUpdate> stage_all(UserInterface& ui, RangeStaging& staging,
                                     const std::vector<ByteSpan>& spans, const FileSource& source,
                                     const std::string& base, const ManifestFile& archive,
                                     const RunOptions& options) {
  const std::string url = server_file_url(base, kServerPackageArchive);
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
  const std::string base = archive_bases(source).front();
  const std::string url = server_file_url(base, kServerPackageArchive);
  const auto began = std::chrono::steady_clock::now();
  const ChangedEntries changed = entries_to_fetch(index);
  // Every entry by its range: what the update may come to at most.
  const std::vector<ByteSpan> all_spans =
      plan_spans(index, changed.fetch, archive.size, kRangeJoinGapBytes);
  if (all_spans.empty())
    return whole_archive(url, "the index does not fit the archive");
  const ManifestFile* patch_file = listed_line(source, kServerPackagePatches);
  PatchChoice choice = choose_patches(changed, patch_file);
  std::vector<ByteSpan> patch_spans;
  if (!choice.patches.empty()) {
    patch_spans = plan_patch_spans(index, choice.patches, patch_file->size, kRangeJoinGapBytes);
    // Patches that do not fit their file are not used at all.
    if (patch_spans.empty())
      choice.by_range = changed.fetch;
  }
  std::vector<ByteSpan> spans =
      plan_spans(index, choice.by_range, archive.size, kRangeJoinGapBytes);
  const std::uint64_t asked = planned_bytes(spans) + planned_bytes(patch_spans);
  if (asked > archive.size / 2) {
    return whole_archive(
        url, std::to_string(asked) + " of its " + std::to_string(archive.size) + " bytes changed");
  }
  // Room for every entry by its range, whichever way each comes, and for
  // the largest patch span beside it.
  PackageRoom room = room_for_spans(index, all_spans);
  std::uint64_t largest_patch_span = 0;
  for (const ByteSpan& span : patch_spans)
    largest_patch_span = std::max(largest_patch_span, span.size());
  room.archive_bytes += largest_patch_span;
  if (std::optional<DiskShortage> shortage = package_shortage(room, options.free_space)) {
    return ended(end_failed(ui, {false, shortage}, kMessageCannotDownloadPackage));
  }
  // The archive of an earlier version only takes room now: none of its
  // bytes is the new version's, which comes by range.
  const BackgroundRemoval earlier_archive(kLocalPackageArchive);
  RangeStaging staging(index, changed.unchanged);
  if (!staging.made())
    return ended(end_with(ui, kMessageCannotExtractPackage, kExitFailure));
  RangeTally tally;
  tally.of_entries = index.entries.size();
  tally.of_bytes = archive.size;
  std::optional<RangeUpdate> stopped;
  {
    const BusyScope busy(ui, kCaptionDownloadingPackage);
    if (!patch_spans.empty()) {
      PatchesApplied applied;
      const std::vector<std::size_t> refused = stage_patches(
          ui, staging, patch_spans, index, server_file_url(base, kServerPackagePatches),
          *patch_file, options, applied);
      tally.patched = applied.entries;
      tally.saved = applied.saved;
      if (!refused.empty()) {
        choice.by_range.insert(choice.by_range.end(), refused.begin(), refused.end());
        std::sort(choice.by_range.begin(), choice.by_range.end());
        spans = plan_spans(index, choice.by_range, archive.size, kRangeJoinGapBytes);
      }
    }
    tally.entries = entries_in(spans) + tally.patched;
    tally.bytes = planned_bytes(spans) + planned_bytes(patch_spans);
    stopped = stage_all(ui, staging, spans, source, base, archive, options);
  }
  if (stopped) {
    support_log(range_update_line(url, tally, false, since(began)));
    if (stopped->end == RangeUpdate::End::kEnded && !stopped->outcome)
      stopped->outcome = end_with(ui, kMessageCannotDownloadPackage, kExitFailure);
    return *stopped;
  }
  const Outcome installed = install_staged_spans(ui, staging, index, tally.entries);
  support_log(range_update_line(url, tally, !installed, since(began)));
  if (installed)
    return ended(installed);
  return {RangeUpdate::End::kInstalled, std::nullopt};
}

}  // namespace launcher
