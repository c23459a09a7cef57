/*
 * Readings enter through add(), which trims them to a sliding window, and both queries compare
 * that window's two ends. started_at_ is kept apart because the window's front moves on as old
 * readings are dropped.
 */
#include "progress_rate.h"

namespace launcher {

void ProgressRate::add(Clock::time_point at, std::uint64_t generation, std::uint64_t done) {
  if (generation != generation_ || (!readings_.empty() && done < readings_.back().done)) {
    readings_.clear();
    generation_ = generation;
  }
  if (readings_.empty())
    started_at_ = at;
  readings_.push_back({at, done});
  while (at - readings_.front().at > kRateSpan) readings_.pop_front();
}

std::optional<double> ProgressRate::per_second() const {
  if (readings_.empty())
    return std::nullopt;
  const Reading& oldest = readings_.front();
  const Reading& latest = readings_.back();
  if (latest.at - oldest.at < kShortestSpan)
    return std::nullopt;
  const double seconds = std::chrono::duration<double>(latest.at - oldest.at).count();
  return static_cast<double>(latest.done - oldest.done) / seconds;
}

std::optional<double> ProgressRate::seconds_left(std::uint64_t total) const {
  const std::optional<double> speed = per_second();
  // A speed exists only when there are readings, so back() is valid here.
  if (!speed || *speed <= 0.0 || readings_.back().at - started_at_ < kMeaningfulSpan)
    return std::nullopt;
  const std::uint64_t done = readings_.back().done;
  // A count past the total gives 0, where the unsigned subtraction would wrap.
  return done >= total ? 0.0 : static_cast<double>(total - done) / *speed;
}

}  // namespace launcher
