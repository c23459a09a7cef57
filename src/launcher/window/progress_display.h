// What the busy window's bar shows of the running step: the share done and a
// short text (progress_text.h) when the step knows its total.
//
// Contract: used by the indicator's thread only, while it holds the toolkit,
// on a bar that outlives it. show() is called on every animation step: with a
// known total it fills the bar to the share done and keeps the text within
// kTextEvery of the count, and is true; with none it takes the text away and
// is false, leaving the bar to the caller's sweep. The bar is redrawn only
// when its filled width in pixels or its text changes.
#ifndef BRINDEL_LAUNCHER_PROGRESS_DISPLAY_H_
#define BRINDEL_LAUNCHER_PROGRESS_DISPLAY_H_

#include <FL/Fl_Progress.H>

#include <chrono>
#include <cstdint>
#include <string>

#include "progress_rate.h"
#include "step_progress.h"

namespace launcher {

class ProgressDisplay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kTextEvery{250};

  explicit ProgressDisplay(Fl_Progress& bar) : bar_(bar) {}

  bool show(const ProgressSnapshot& snapshot, Clock::time_point now);

 private:
  void fill(const ProgressSnapshot& snapshot);
  void write(const ProgressSnapshot& snapshot, Clock::time_point now);
  void set_text(const std::string& text);

  Fl_Progress& bar_;
  ProgressRate rate_;
  int filled_ = -1;  // pixels; -1: the bar is the sweep's
  std::string text_;
  std::uint64_t generation_ = 0;
  Clock::time_point next_text_at_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_PROGRESS_DISPLAY_H_
