/*
 * Checks that an archive's unpacked size fits on the disk, then runs the unpacking under the busy
 * indicator, timing and logging it.
 */
#include "unpack_step.h"

#include <chrono>

#include "busy_scope.h"
#include "extract_archive.h"
#include "fixed_names.h"
#include "package_room.h"
#include "step_progress.h"
#include "support_log.h"
#include "support_log_lines.h"

namespace launcher {

std::optional<DiskShortage> unpacking_shortage(const std::optional<ArchiveTotals>& totals,
                                               const RunOptions& options) {
  // Unknown totals count as no shortage, so an archive whose totals could not be read is still
  // tried.
  return totals ? package_shortage(room_for_complete(*totals), options.free_space) : std::nullopt;
}

StepResult unpack_shown(UserInterface& ui, const char* archive_path,
                        const std::optional<ArchiveTotals>& totals, std::uint64_t already_done,
                        const std::function<StepResult()>& unpacker) {
  // These stay empty without totals, so the log line gets no figures; only the progress total
  // falls back to 0.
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
  // A failure without a shortage is still logged, with done false.
  if (!result.shortage)
    support_log(unpacked_line(archive_path, result.done, entries, bytes, since(began)));
  return result;
}

StepResult unpack(UserInterface& ui, const char* archive_path, const RunOptions& options) {
  // One reading of the headers serves the space check, the count and the log.
  const std::optional<ArchiveTotals> totals = archive_totals(archive_path);
  if (std::optional<DiskShortage> shortage = unpacking_shortage(totals, options))
    return {false, shortage};
  // Capturing by reference works because unpack_shown() calls the lambda before it returns.
  return unpack_shown(ui, archive_path, totals, 0, [&] {
    // A failed extraction carries no shortage, so unpack_shown() logs it.
    return StepResult{extract_archive(archive_path), std::nullopt};
  });
}

}  // namespace launcher
