// The busy indicator's window under a real X display takes a new caption
// while it animates, and the window keeps to one: the new title replaces the
// old one, and a caption is copied, not borrowed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "busy_indicator.h"
#include "expected_texts.h"
#include "x_observer.h"

namespace {

using test_support::wait_until;
using test_support::XObserver;

constexpr std::chrono::milliseconds kAppearLimit{10000};

TEST(BusyCaptionTest, WindowTakesTheNewCaptionAndLosesTheOld) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the indicator's window needs an X display";
  XObserver observer(XObserver::ProcessOf{getpid()});
  const char* const first = test_support::kCaptionPackage;
  start_busy_indicator(first);
  EXPECT_TRUE(wait_until([&] { return observer.find_window(first).has_value(); }, kAppearLimit))
      << "no window titled \"" << first << "\"";

  std::string retry = test_support::retry_caption(first, 4, 1, 4);
  set_busy_caption(retry.c_str());
  const std::string expected = retry;
  retry.assign(retry.size(), 'x');  // the indicator must hold a copy of its own
  EXPECT_TRUE(wait_until([&] { return observer.find_window(expected).has_value(); }, kAppearLimit))
      << "the title did not change";
  EXPECT_FALSE(observer.find_window(first)) << "the old title is still shown";

  set_busy_caption(first);
  EXPECT_TRUE(wait_until([&] { return observer.find_window(first).has_value(); }, kAppearLimit))
      << "the first title did not come back";
  stop_busy_indicator();
  EXPECT_TRUE(wait_until([&] { return !observer.find_window(first).has_value(); }, kAppearLimit))
      << "the window outlived the stop";
}

}  // namespace
