// An unpacking of the sequence, shown under the busy indicator.
//
// Contract: all run with the working folder current and show nothing besides
// the indicator "Extracting...", which has gone when they return; the step
// that called them shows its own message.
//
// unpack() extracts the archive (extract_archive) and is true when it was
// unpacked whole. Before anything is unpacked, the archive's unpacked size
// (archive_totals.h) must fit in the working folder's volume, as the run's
// `options` tell its free space (run_options.h);
// what does not fit fails with the shortage in the result, nothing unpacked.
// unpacking_shortage() is that check for totals already read: nothing when
// they fit or are unknown.
//
// unpack_shown() runs `unpacker` under the indicator, counting entries
// (step_progress.h) out of the archive's `totals` from `already_done`, and
// writes the support log's line of the unpacking unless the unpacker found
// the disk too small.
#ifndef BRINDEL_LAUNCHER_UNPACK_STEP_H_
#define BRINDEL_LAUNCHER_UNPACK_STEP_H_

#include <cstdint>
#include <functional>
#include <optional>

#include "archive_totals.h"
#include "free_space.h"
#include "run_options.h"
#include "step_result.h"
#include "user_interface.h"

namespace launcher {

StepResult unpack(UserInterface& ui, const char* archive_path, const RunOptions& options);

std::optional<DiskShortage> unpacking_shortage(const std::optional<ArchiveTotals>& totals,
                                               const RunOptions& options);

StepResult unpack_shown(UserInterface& ui, const char* archive_path,
                        const std::optional<ArchiveTotals>& totals, std::uint64_t already_done,
                        const std::function<StepResult()>& unpacker);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_UNPACK_STEP_H_
