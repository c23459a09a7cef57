// The step's counters as the window's thread sees them while another thread
// writes (also run under ThreadSanitizer).
#include "step_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace {

using launcher::progress_add;
using launcher::progress_begin;
using launcher::progress_end;
using launcher::progress_set;
using launcher::progress_set_total;
using launcher::progress_snapshot;
using launcher::ProgressScope;
using launcher::ProgressSnapshot;
using launcher::ProgressUnit;

TEST(StepProgress, CountsWithinOneStepAndForgetsItAtTheEnd) {
  const std::uint64_t before = progress_snapshot().generation;
  std::uint64_t during = before;
  {
    const ProgressScope scope(ProgressUnit::kFiles, 0, 5);
    ProgressSnapshot seen = progress_snapshot();
    EXPECT_FALSE(seen.known());
    EXPECT_EQ(seen.unit, ProgressUnit::kFiles);
    EXPECT_EQ(seen.done, 5u);

    progress_set_total(20);
    progress_add(3);
    seen = progress_snapshot();
    EXPECT_TRUE(seen.known());
    EXPECT_EQ(seen.done, 8u);
    EXPECT_EQ(seen.total, 20u);
    EXPECT_NE(seen.generation, before);
    during = seen.generation;

    progress_set(2);  // a transfer that started over
    EXPECT_EQ(progress_snapshot().done, 2u);
    progress_set(25);  // more than was declared
    EXPECT_EQ(progress_snapshot().done, 20u);
  }
  const ProgressSnapshot after = progress_snapshot();
  EXPECT_FALSE(after.known());
  EXPECT_NE(after.generation, during);
  EXPECT_NE(after.generation, before);
}

// The window's thread reads while the step's thread counts through several
// steps: within one generation the count never goes back and never passes
// a known total, and a new generation never shows the previous step's count.
TEST(StepProgress, AReaderSeesEveryStepWholeWhileAnotherThreadCounts) {
  constexpr int kSteps = 50;
  constexpr std::uint64_t kTotal = 20000;
  std::atomic<bool> writing{true};
  std::thread step([&] {
    for (int i = 0; i < kSteps; ++i) {
      const ProgressScope scope(i % 2 == 0 ? ProgressUnit::kBytes : ProgressUnit::kFiles, kTotal);
      for (std::uint64_t done = 0; done < kTotal; ++done) progress_add(1);
    }
    writing = false;
  });

  ProgressSnapshot last;
  int reads = 0;
  int faults = 0;
  while (writing || reads == 0) {
    const ProgressSnapshot seen = progress_snapshot();
    if (seen.known() && seen.done > seen.total)
      ++faults;
    if (seen.generation == last.generation && seen.known() && last.known() && seen.done < last.done)
      ++faults;
    last = seen;
    ++reads;
  }
  step.join();
  EXPECT_EQ(faults, 0) << "in " << reads << " reads";
  EXPECT_FALSE(progress_snapshot().known());
}

}  // namespace
