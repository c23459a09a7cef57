// The busy bar while the step knows how far it is, on a real X display: the
// count is written on this thread and read by the indicator's (so this also
// runs under ThreadSanitizer), and the screen shows the share done with a
// text, and the sweep again once the step forgets its total.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bar_look.h"
#include "busy_indicator.h"
#include "expected_texts.h"
#include "platform/platform.h"
#include "step_progress.h"
#include "toolkit_errors.h"
#include "window_pixels.h"
#include "x_observer.h"

namespace {

using std::chrono::milliseconds;
using test_support::BarLook;
using test_support::look;
using test_support::wait_until;
using test_support::XObserver;

constexpr milliseconds kAppearLimit{10000};
constexpr milliseconds kShowLimit{5000};
constexpr const char* kCaption = test_support::kCaptionPackage;
constexpr std::uint64_t kMB = 1000 * 1000;

class ProgressBarTest : public ::testing::Test {
 protected:
  void TearDown() override {
    launcher::progress_end();
    stop_busy_indicator();
    for (const std::string& error : toolkit_errors()) ADD_FAILURE() << error;
  }

  // Waits until the bar shows `share` (within a pixel or two) with a text
  // other than `earlier_text`.
  std::optional<BarLook> wait_for_share(WindowPixels& pixels, double share,
                                        const std::vector<bool>& earlier_text = {}) {
    std::optional<BarLook> seen;
    wait_until(
        [&] {
          seen = look(pixels);
          return seen && std::abs(seen->filled - share) < 0.01 && seen->text_pixels() > 0 &&
                 seen->text_mask != earlier_text;
        },
        kShowLimit);
    return seen;
  }

  XObserver observer_{XObserver::ConnectionOf{watch_toolkit_errors()}};
};

TEST_F(ProgressBarTest, ShowsTheShareDoneWithItsTextThenSweepsOnceTheTotalIsGone) {
  start_busy_indicator(kCaption);
  std::optional<Window> window;
  wait_until([&] { return (window = observer_.find_window(kCaption)).has_value(); }, kAppearLimit);
  ASSERT_TRUE(window) << "no indicator window";
  WindowPixels pixels(observer_.display(), *window);

  launcher::progress_begin(launcher::ProgressUnit::kBytes, 400 * kMB);
  launcher::progress_set(100 * kMB);
  const std::optional<BarLook> quarter = wait_for_share(pixels, 0.25);
  ASSERT_TRUE(quarter) << "the window could not be read";
  ASSERT_NEAR(quarter->filled, 0.25, 0.01);
  ASSERT_GT(quarter->text_pixels(), 0) << "no text on the bar";

  // With the count standing still the bar stands still: it does not sweep.
  for (int i = 0; i < 10; ++i) {
    sleep_ms(50);
    const std::optional<BarLook> now = look(pixels);
    if (now) {
      EXPECT_NEAR(now->filled, 0.25, 0.01) << "the bar moved while the count stood";
    }
  }

  launcher::progress_add(200 * kMB);
  const std::optional<BarLook> three_quarters = wait_for_share(pixels, 0.75, quarter->text_mask);
  ASSERT_TRUE(three_quarters);
  EXPECT_NEAR(three_quarters->filled, 0.75, 0.01);
  EXPECT_NE(three_quarters->text_mask, quarter->text_mask) << "the text did not follow the count";

  // Without a total: no text, and the bar moves on its own.
  launcher::progress_end();
  std::optional<BarLook> sweeping;
  EXPECT_TRUE(wait_until([&] { return (sweeping = look(pixels)) && sweeping->text_pixels() == 0; },
                         kShowLimit))
      << "the text stayed after the total was gone";
  ASSERT_TRUE(sweeping);
  EXPECT_TRUE(wait_until(
      [&] {
        const std::optional<BarLook> later = look(pixels);
        return later && std::abs(later->filled - sweeping->filled) > 0.05;
      },
      kShowLimit))
      << "the bar did not sweep again";
  stop_busy_indicator();
}

}  // namespace
