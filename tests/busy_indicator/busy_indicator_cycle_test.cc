// Many starts and stops in a row, with long steps of every length from none
// to three polls, and the main thread taking the toolkit back in between.
// Also run under ThreadSanitizer: the hand-over must order every toolkit use
// of one thread before the next thread's.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "busy_indicator.h"
#include "expected_texts.h"
#include "platform/platform.h"
#include "toolkit_errors.h"
#include "x_observer.h"

namespace {

using test_support::wait_until;
using test_support::XObserver;

constexpr int kCycles = 200;
constexpr unsigned kLongestStepMs = 30;

// What a message box between two steps does with the toolkit on the main
// thread: a window of its own, shown, serviced and closed.
void use_toolkit_on_main_thread() {
  auto window = std::make_unique<Fl_Window>(400, 400, 120, 40, "between steps");
  window->end();
  window->show();
  Fl::check();
  window->hide();
  Fl::check();
}

TEST(BusyIndicatorCycles, ManyStartsAndStopsEndCleanly) {
  const Window toolkit_window = watch_toolkit_errors();
  const char* captions[] = {test_support::kCaptionChecking, test_support::kCaptionPackage,
                            test_support::kCaptionExtracting, test_support::kCaptionShareware};
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    start_busy_indicator(captions[cycle % 4]);
    sleep_ms(static_cast<unsigned>(cycle) % (kLongestStepMs + 1));
    stop_busy_indicator();
    // Read on the main thread at once: under ThreadSanitizer a stop that
    // returned before the indicator thread let go of the toolkit shows here.
    ASSERT_EQ(Fl::first_window(), nullptr) << "cycle " << cycle;
    if (cycle % 10 == 9)
      use_toolkit_on_main_thread();
  }
  XObserver observer(XObserver::ConnectionOf{toolkit_window});
  for (const char* caption : captions) {
    EXPECT_TRUE(
        wait_until([&] { return !observer.find_window(caption); }, std::chrono::milliseconds(100)))
        << "a window titled \"" << caption << "\" is left";
  }
  for (const std::string& error : toolkit_errors()) ADD_FAILURE() << error;
}

}  // namespace
