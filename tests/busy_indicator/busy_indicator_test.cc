// The busy indicator against the real toolkit on a real X display, watched
// from a second X client the way a user would see it.
#include "busy_indicator.h"

#include <FL/Fl.H>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "expected_texts.h"
#include "platform/platform.h"
#include "process_threads.h"
#include "toolkit_errors.h"
#include "window_pixels.h"
#include "x_observer.h"

namespace {

using std::chrono::milliseconds;
using test_support::RootEvent;
using test_support::wait_until;
using test_support::WindowGeometry;
using test_support::XObserver;
using Clock = std::chrono::steady_clock;

// Slow enough for a loaded machine and the sanitizer builds.
constexpr milliseconds kAppearLimit{10000};
// Another client's requests, sent before the stop returned, may still be
// queued in the server when the observer asks.
constexpr milliseconds kServerLag{100};
// A stop that must not sleep at all stays far below one 10 ms poll.
constexpr double kAtOnceMs = 5.0;

constexpr unsigned long kBlack = 0x000000;
constexpr unsigned long kYellow = 0xFFFF00;

// Milliseconds that one stop takes.
double time_stop() {
  const auto begin = Clock::now();
  stop_busy_indicator();
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

class BusyIndicatorTest : public ::testing::Test {
 protected:
  void TearDown() override {
    stop_busy_indicator();
    for (const std::string& error : toolkit_errors()) ADD_FAILURE() << error;
  }

  // Starts the indicator and waits until its window is on the screen.
  Window start_and_find(const char* caption) {
    start_busy_indicator(caption);
    std::optional<Window> window;
    wait_until([&] { return (window = observer_.find_window(caption)).has_value(); }, kAppearLimit);
    if (!window)
      ADD_FAILURE() << "no viewable window titled \"" << caption << "\"";
    return window.value_or(None);
  }

  bool gone(const char* caption) {
    return wait_until([&] { return !observer_.find_window(caption); }, kServerLag);
  }

  XObserver observer_{XObserver::ConnectionOf{watch_toolkit_errors()}};
};

// Idle from the start, and still idle after a stop: neither stop has
// anything to wait for.
TEST_F(BusyIndicatorTest, StopWithoutStartReturnsAtOnce) {
  EXPECT_LT(time_stop(), kAtOnceMs);
  EXPECT_LT(time_stop(), kAtOnceMs) << "the first stop left something to wait for";
}

TEST_F(BusyIndicatorTest, SecondStopReturnsAtOnce) {
  start_and_find(test_support::kCaptionExtracting);
  stop_busy_indicator();
  EXPECT_LT(time_stop(), kAtOnceMs);
}

// Follows the root window's events until one indicator window, 300x60 at
// 100,100, has been made, shown and destroyed, in that order.
class WindowLifeWatch {
 public:
  explicit WindowLifeWatch(XObserver& observer) : observer_(observer) { observer_.watch_root(); }

  void reset() { made_ = None, shown_ = false, closed_ = false; }

  bool made() const { return made_ != None; }
  bool shown() const { return shown_; }
  bool closed() const { return closed_; }

  bool take_events() {
    for (const RootEvent& event : observer_.drain_root_events()) {
      const WindowGeometry& g = event.geometry;
      if (event.kind == RootEvent::kCreated && g.x == 100 && g.y == 100 && g.width == 300 &&
          g.height == 60 && made_ == None) {
        made_ = event.window;
      }
      if (made_ == None || event.window != made_)
        continue;
      if (event.kind == RootEvent::kMapped)
        shown_ = true;
      if (event.kind == RootEvent::kDestroyed)
        closed_ = shown_;
    }
    return closed_;
  }

 private:
  XObserver& observer_;
  Window made_ = None;
  bool shown_ = false;
  bool closed_ = false;
};

TEST_F(BusyIndicatorTest, StopRightAfterStartStillShowsAndClosesTheWindow) {
  // Whether the stop comes before the new thread has run is up to the
  // scheduler, so the race is run several times.
  WindowLifeWatch watch(observer_);
  for (int round = 0; round < 20; ++round) {
    watch.reset();
    start_busy_indicator(test_support::kCaptionExtracting);
    stop_busy_indicator();
    // The toolkit is the main thread's again, and holds no window.
    EXPECT_EQ(Fl::first_window(), nullptr) << "round " << round;
    wait_until([&] { return watch.take_events(); }, kServerLag);
    ASSERT_TRUE(watch.made()) << "round " << round << ": no 300x60 window was made at 100,100";
    ASSERT_TRUE(watch.shown()) << "round " << round << ": the window was never shown";
    ASSERT_TRUE(watch.closed()) << "round " << round << ": the window was not destroyed";
  }
}

class CaptionTest : public BusyIndicatorTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CaptionTest, WindowCarriesTheCaptionAtItsPlaceAndGoesWithTheStop) {
  const char* caption = GetParam();
  const Window window = start_and_find(caption);
  ASSERT_NE(window, None);

  const std::optional<WindowGeometry> geometry = observer_.geometry(window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ(geometry->x, 100);
  EXPECT_EQ(geometry->y, 100);
  EXPECT_EQ(geometry->width, 300);
  EXPECT_EQ(geometry->height, 60);
  // Below the bar only the window's own colour shows.
  WindowPixels pixels(observer_.display(), window);
  std::vector<unsigned long> row;
  wait_until([&] { return !(row = pixels.row(50, 0, 300)).empty(); }, kAppearLimit);
  EXPECT_EQ(row, std::vector<unsigned long>(300, kBlack));

  stop_busy_indicator();
  EXPECT_TRUE(gone(caption)) << "the window outlived the stop";
}

INSTANTIATE_TEST_SUITE_P(LongSteps, CaptionTest,
                         ::testing::Values(test_support::kCaptionChecking,
                                           test_support::kCaptionPackage,
                                           test_support::kCaptionExtracting,
                                           test_support::kCaptionShareware));

// The bar's filled share as the screen shows it, read across its middle row
// inside the frame; negative when the window could not be read.
double filled_share(WindowPixels& pixels) {
  const std::vector<unsigned long> row = pixels.row(25, 12, 278);
  if (row.empty())
    return -1.0;
  int yellow = 0;
  for (unsigned long pixel : row) yellow += pixel == kYellow ? 1 : 0;
  return static_cast<double>(yellow) / static_cast<double>(row.size());
}

TEST_F(BusyIndicatorTest, BarFillsToFullThenStartsAgainFromNearlyEmpty) {
  const Window window = start_and_find(test_support::kCaptionPackage);
  ASSERT_NE(window, None);

  WindowPixels pixels(observer_.display(), window);
  // Samples are compared only with the one just before; a sample that could
  // not be read (another window in front) breaks the chain.
  double previous = -1.0, highest = 0.0;
  bool wrapped = false, rose_after_wrap = false;
  double after_wrap = 1.0;
  wait_until(
      [&] {
        const double share = filled_share(pixels);
        if (previous >= 0.0 && share >= 0.0 && share < previous) {
          // The only way down is the jump from full back to the start.
          EXPECT_FALSE(wrapped) << "the bar went back a second time";
          EXPECT_GT(previous, 0.8) << "the bar went back before it was full";
          EXPECT_LT(share, 0.2) << "the bar did not start again from the beginning";
          wrapped = true;
          after_wrap = share;
        } else if (wrapped && share > after_wrap) {
          rose_after_wrap = true;
        }
        if (share > highest)
          highest = share;
        previous = share;
        return rose_after_wrap;
      },
      milliseconds(60000));
  EXPECT_GT(highest, 0.95) << "the bar never filled up";
  EXPECT_TRUE(wrapped) << "the bar never started again";
  EXPECT_TRUE(rose_after_wrap) << "the bar stopped after starting again";
}

// What a window manager sends when the user closes the window by its title bar.
void ask_to_close(XObserver& observer, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(observer.display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] =
      static_cast<long>(XInternAtom(observer.display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(observer.display(), window, False, NoEventMask, &event);
  XFlush(observer.display());
}

// The indicator's thread is seen from outside: it is still there after the
// close, and it is the thread that ends after the stop.
TEST_F(BusyIndicatorTest, ClosedByTheUserItKeepsGoingUnseenUntilTheStop) {
  const char* caption = test_support::kCaptionShareware;
  const Window window = start_and_find(caption);
  ASSERT_NE(window, None);
  ask_to_close(observer_, window);
  EXPECT_TRUE(wait_until([&] { return !observer_.find_window(caption); }, kAppearLimit));
  sleep_ms(100);
  const std::size_t while_closed = process_threads();
  stop_busy_indicator();
  EXPECT_EQ(Fl::first_window(), nullptr);
  EXPECT_TRUE(wait_until([&] { return process_threads() < while_closed; }, kAppearLimit))
      << "closing the window ended the indicator";
}

}  // namespace
