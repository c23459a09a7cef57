#include "progress_display.h"

#include <FL/Fl.H>

#include "progress_text.h"

namespace launcher {

bool ProgressDisplay::show(const ProgressSnapshot& snapshot, Clock::time_point now) {
  if (!snapshot.known()) {
    set_text("");
    filled_ = -1;
    return false;
  }
  fill(snapshot);
  // A new step gets its text at once rather than at the next turn.
  if (snapshot.generation != generation_ || now >= next_text_at_) {
    generation_ = snapshot.generation;
    write(snapshot, now);
  }
  return true;
}

// Fl_Progress redraws on every value(), so it is given one only when the
// filled part would look different.
void ProgressDisplay::fill(const ProgressSnapshot& snapshot) {
  const int width = bar_.w() - Fl::box_dw(bar_.box());
  if (width <= 0)
    return;
  const auto share = static_cast<double>(snapshot.done) / static_cast<double>(snapshot.total);
  const int pixels = static_cast<int>(share * width);
  if (pixels == filled_)
    return;
  filled_ = pixels;
  bar_.value(static_cast<float>(static_cast<double>(pixels) / width));
}

void ProgressDisplay::write(const ProgressSnapshot& snapshot, Clock::time_point now) {
  rate_.add(now, snapshot.generation, snapshot.done);
  ProgressFigures figures;
  figures.unit = snapshot.unit;
  figures.done = snapshot.done;
  figures.total = snapshot.total;
  figures.bytes_per_second = rate_.per_second();
  figures.seconds_left = rate_.seconds_left(snapshot.total);
  set_text(progress_text(figures));
  next_text_at_ = now + kTextEvery;
}

void ProgressDisplay::set_text(const std::string& text) {
  if (text == text_)
    return;
  text_ = text;
  bar_.copy_label(text_.empty() ? nullptr : text_.c_str());
  bar_.redraw();
}

}  // namespace launcher
