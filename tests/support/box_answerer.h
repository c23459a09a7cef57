// Answers the launcher's question and message boxes on the X display the
// way a user does with the keyboard: Return, which takes a box's default
// button ("Yes" for the question, "Close" for a message).
//
// Contract: a box is a viewable top-level window of the toolkit (class
// "FLTK") without a title; the busy indicator's windows carry their caption,
// so they are never taken for one. The key goes to the box itself as an X
// event through one connection of the answerer's own (XObserver), so it needs
// no input focus and no program started for each look. Without a display the
// constructor throws std::runtime_error. It answers the boxes of one program
// (by its process id) or of any program: a test that answers any program's
// boxes must hold the display to itself (the x_display lock). Xlib errors
// about windows that vanish mid-look are ignored process-wide from the first
// answerer on.
//
// answer_shown() presses Return once in each box shown now, and again in a
// box still shown kPressAgain after its last press; a box that has gone and
// comes back (the toolkit reuses its window) is a new box.
// BackgroundBoxAnswerer does that every 100 ms on a thread of its own for as
// long as it exists.
#ifndef BRINDEL_TESTS_SUPPORT_BOX_ANSWERER_H_
#define BRINDEL_TESTS_SUPPORT_BOX_ANSWERER_H_

#include <X11/Xlib.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "x_observer.h"

namespace test_support {

class BoxAnswerer {
 public:
  static constexpr std::chrono::seconds kPressAgain{2};

  // `program` 0: the boxes of any program.
  explicit BoxAnswerer(pid_t program = 0);
  BoxAnswerer(const BoxAnswerer&) = delete;
  BoxAnswerer& operator=(const BoxAnswerer&) = delete;

  // The number of boxes pressed in for the first time.
  int answer_shown();
  // Return, pressed and released in `box`; false when the key could not be
  // sent.
  bool press_return(Window box);
  int boxes_answered() const { return boxes_answered_; }

 private:
  bool is_box(const ShownWindow& window);

  XObserver observer_;
  std::map<Window, std::chrono::steady_clock::time_point> last_press_;
  int boxes_answered_ = 0;
};

class BackgroundBoxAnswerer {
 public:
  explicit BackgroundBoxAnswerer(pid_t program = 0);
  ~BackgroundBoxAnswerer();
  BackgroundBoxAnswerer(const BackgroundBoxAnswerer&) = delete;
  BackgroundBoxAnswerer& operator=(const BackgroundBoxAnswerer&) = delete;

  int boxes_answered() const { return boxes_answered_.load(); }

 private:
  void answer_loop();

  BoxAnswerer answerer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> boxes_answered_{0};
  std::thread thread_;
};

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_BOX_ANSWERER_H_
