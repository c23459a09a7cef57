// The busy bar's text and the speed it tells, as tables of cases.
#include "progress_text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "progress_rate.h"

namespace {

using launcher::ProgressFigures;
using launcher::ProgressRate;
using launcher::ProgressUnit;
using std::chrono::milliseconds;

constexpr ProgressUnit kBytes = ProgressUnit::kBytes;
constexpr ProgressUnit kFiles = ProgressUnit::kFiles;
constexpr std::uint64_t kMB = 1000 * 1000;

struct TextCase {
  ProgressFigures figures;
  const char* text;
};

class ProgressTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProgressTextTest, ReadsAsAParticipantExpects) {
  EXPECT_EQ(launcher::progress_text(GetParam().figures), GetParam().text);
}

const std::optional<double> kNone;

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressTextTest,
    ::testing::Values(
        TextCase{{kBytes, 123 * kMB, 457 * kMB, 5.6 * kMB, 60.0},
                 "123 of 457 MB \u00B7 5.6 MB/s \u00B7 1 min left"},
        TextCase{{kFiles, 1234, 20000, kNone, kNone}, "1,234 of 20,000 files"},
        // Files show no speed and no time, whatever is known of them.
        TextCase{{kFiles, 0, 7, 3.0, 2.0}, "0 of 7 files"},
        // Bytes before the speed means anything.
        TextCase{{kBytes, 0, 457 * kMB, kNone, kNone}, "0 of 457 MB"},
        TextCase{{kBytes, 40 * kMB, 457 * kMB, 2.5 * kMB, kNone}, "40 of 457 MB \u00B7 2.5 MB/s"},
        // Count and total round alike: the last bytes read as the total.
        TextCase{{kBytes, 456'600'000, 456'600'000, kNone, kNone}, "457 of 457 MB"},
        TextCase{{kBytes, 456'400'000, 456'600'000, kNone, kNone}, "456 of 457 MB"},
        // Tenths below 10 MB, whole MB from 10 MB on, grouped past a thousand.
        TextCase{{kBytes, 1'250'000, 9'990'000, kNone, kNone}, "1.3 of 10.0 MB"},
        TextCase{{kBytes, 40'000, 600'000, kNone, kNone}, "0.0 of 0.6 MB"},
        TextCase{{kBytes, 3 * kMB, 10 * kMB, kNone, kNone}, "3 of 10 MB"},
        TextCase{{kBytes, 1'234 * kMB, 20'000 * kMB, kNone, kNone}, "1,234 of 20,000 MB"},
        // Speeds: whole MB/s from 10 on, tenths from 1, kB/s below.
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 56.4 * kMB, kNone}, "1 of 20 MB \u00B7 56 MB/s"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 9.96 * kMB, kNone}, "1 of 20 MB \u00B7 10 MB/s"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 999'600.0, kNone}, "1 of 20 MB \u00B7 1.0 MB/s"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 450'400.0, kNone}, "1 of 20 MB \u00B7 450 kB/s"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 0.0, kNone}, "1 of 20 MB \u00B7 0 kB/s"},
        // Times left: up in steps of 5 s below a minute, then nearest minutes.
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 0.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 5 s left"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 41.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 45 s left"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 56.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 1 min left"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 149.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 2 min left"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 3600.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 1 h left"},
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 1.0 * kMB, 7500.0},
                 "1 of 20 MB \u00B7 1.0 MB/s \u00B7 2 h 5 min left"},
        // From 100 hours on no estimate is worth showing.
        TextCase{{kBytes, 1 * kMB, 20 * kMB, 10.0, 360'000.0}, "1 of 20 MB \u00B7 0 kB/s"}));

TEST(ProgressText, TheSeparatorIsTheMiddleDotInUtf8) {
  const std::string text = launcher::progress_text({kBytes, 0, 20 * kMB, 1.0 * kMB, kNone});
  EXPECT_NE(text.find(" \xC2\xB7 "), std::string::npos) << text;
}

// The speed over the last few seconds and the time left, read at the
// window's pace.
class ProgressRateTest : public ::testing::Test {
 protected:
  // Readings every 250 ms for `span`, the count growing by `per_reading`.
  void read_for(milliseconds span, std::uint64_t per_reading, std::uint64_t generation = 1) {
    for (milliseconds t{0}; t < span; t += milliseconds(250)) {
      now_ += milliseconds(250);
      done_ += per_reading;
      rate_.add(now_, generation, done_);
    }
  }

  ProgressRate rate_;
  ProgressRate::Clock::time_point now_{};
  std::uint64_t done_ = 0;
};

TEST_F(ProgressRateTest, NoSpeedWithinTheFirstSecondAndNoTimeLeftWithinThreeSeconds) {
  read_for(milliseconds(750), 250'000);
  EXPECT_FALSE(rate_.per_second());
  read_for(milliseconds(500), 250'000);
  ASSERT_TRUE(rate_.per_second());
  EXPECT_DOUBLE_EQ(*rate_.per_second(), 1'000'000.0);
  EXPECT_FALSE(rate_.seconds_left(100 * kMB));
  read_for(milliseconds(2000), 250'000);
  ASSERT_TRUE(rate_.seconds_left(100 * kMB));
  EXPECT_NEAR(*rate_.seconds_left(100 * kMB), static_cast<double>(100 * kMB - done_) / 1e6, 1e-6);
}

TEST_F(ProgressRateTest, TheSpeedIsThatOfTheLastFewSecondsOnly) {
  read_for(milliseconds(10000), 1'000'000);  // 4 MB/s
  read_for(milliseconds(5000), 25'000);      // then 100 kB/s
  ASSERT_TRUE(rate_.per_second());
  EXPECT_NEAR(*rate_.per_second(), 100'000.0, 1.0);
}

TEST_F(ProgressRateTest, AStalledTransferHasNoTimeLeft) {
  read_for(milliseconds(4000), 100'000);
  read_for(milliseconds(6000), 0);
  ASSERT_TRUE(rate_.per_second());
  EXPECT_EQ(*rate_.per_second(), 0.0);
  EXPECT_FALSE(rate_.seconds_left(100 * kMB));
}

// A transfer that starts over, or the next step, is measured afresh: no
// speed from the jump, and the time left waits again.
TEST_F(ProgressRateTest, StartingOverOrANewStepForgetsTheEarlierReadings) {
  read_for(milliseconds(4000), 1'000'000);
  done_ = 0;
  read_for(milliseconds(500), 10'000);
  EXPECT_FALSE(rate_.per_second());
  read_for(milliseconds(4000), 10'000);
  EXPECT_NEAR(*rate_.per_second(), 40'000.0, 1.0);
  ASSERT_TRUE(rate_.seconds_left(100 * kMB));

  read_for(milliseconds(500), 10'000, 2);
  EXPECT_FALSE(rate_.per_second());
  EXPECT_FALSE(rate_.seconds_left(100 * kMB));
}

}  // namespace
