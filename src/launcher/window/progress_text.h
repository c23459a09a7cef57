// The short text in the busy window's bar that says how far a step is, e.g.
// "123 of 457 MB · 5.6 MB/s · 1 min left" or "1,234 of 20,000 files".
//
// Contract: pure functions of their arguments. Amounts of bytes are in MB of
// 1,000,000 bytes (as the free-space message has them), the count and the
// total rounded alike, so that equal amounts read alike: whole MB from a total
// of 10 MB on, tenths below. Large numbers are grouped by commas. The parts
// are joined by " · " (U+00B7 in UTF-8). A speed is shown only for bytes and
// only when given; the time left only when given and below 100 hours. Files
// show their count alone.
#ifndef BRINDEL_LAUNCHER_PROGRESS_TEXT_H_
#define BRINDEL_LAUNCHER_PROGRESS_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "step_progress.h"

namespace launcher {

struct ProgressFigures {
  ProgressUnit unit = ProgressUnit::kBytes;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<double> bytes_per_second;
  std::optional<double> seconds_left;
};

// "20,000"
std::string grouped_number(std::uint64_t number);
// "5.6 MB/s", "56 MB/s", "450 kB/s"
std::string rate_text(double bytes_per_second);
// "45 s left" (whole 5 s, rounded up), "1 min left", "2 h 5 min left"; empty
// from 100 hours on, when no estimate means anything.
std::string time_left_text(double seconds);

std::string progress_text(const ProgressFigures& figures);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PROGRESS_TEXT_H_
