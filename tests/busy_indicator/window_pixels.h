// Reads what one window shows on the screen, the way a user would see it.
//
// Contract: a row is returned only when it shows what the window's owner last
// drew. Without backing store, the X server leaves a newly shown or
// uncovered part of a window with whatever was on the screen there until the
// owner redraws it; so a row is not returned while another window covers
// this one, nor within a settling time after the window was first watched or
// last exposed. Uses the observer's connection; one thread at a time.
#ifndef BRINDEL_TESTS_BUSY_INDICATOR_WINDOW_PIXELS_H_
#define BRINDEL_TESTS_BUSY_INDICATOR_WINDOW_PIXELS_H_

#include <X11/Xlib.h>

#include <chrono>
#include <vector>

class WindowPixels {
 public:
  WindowPixels(Display* display, Window window);

  // 0x00RRGGBB of the pixels x_from .. x_to - 1 of row y; empty when the
  // window is gone, covered or not settled.
  std::vector<unsigned long> row(int y, int x_from, int x_to);

 private:
  bool covered();
  bool exposed_since_last_look();

  Display* display_;
  Window window_;
  std::chrono::steady_clock::time_point disturbed_at_;
};

#endif  // BRINDEL_TESTS_BUSY_INDICATOR_WINDOW_PIXELS_H_
