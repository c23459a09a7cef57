// The speed of a step over its last few seconds, and the time it has left,
// from the counts that the busy window reads a few times a second.
//
// Contract: add() takes one reading of the count with the time it was taken,
// times never going back. Readings older than the span of kRateSpan before the
// latest are forgotten; a new generation (a new step) or a count that went
// back (a transfer that started over) forgets all earlier readings.
// per_second() is the count's growth per second between the oldest and the
// latest reading kept, once they lie kShortestSpan apart; seconds_left() is
// what is left of `total` at that speed, only once the readings have covered
// kMeaningfulSpan since the step (or the new start) began, and only while the
// speed is above zero.
#ifndef BRINDEL_LAUNCHER_PROGRESS_RATE_H_
#define BRINDEL_LAUNCHER_PROGRESS_RATE_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace launcher {

class ProgressRate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRateSpan{5000};
  static constexpr std::chrono::milliseconds kShortestSpan{1000};
  static constexpr std::chrono::milliseconds kMeaningfulSpan{3000};

  void add(Clock::time_point at, std::uint64_t generation, std::uint64_t done);
  std::optional<double> per_second() const;
  std::optional<double> seconds_left(std::uint64_t total) const;

 private:
  struct Reading {
    Clock::time_point at;
    std::uint64_t done;
  };

  std::deque<Reading> readings_;
  std::uint64_t generation_ = 0;
  Clock::time_point started_at_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PROGRESS_RATE_H_
