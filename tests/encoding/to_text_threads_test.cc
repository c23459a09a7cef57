#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "util/encoding.h"

namespace {

// Several threads format distinct numbers at once; each must get its own
// digits back, as "%d" writes them and as from_text reads them.
TEST(ToTextThreadsTest, ThreadsFormatIntegersAtOnce) {
  constexpr int kThreads = 8;
  constexpr int kNumbersPerThread = 20000;
  std::atomic<int> wrong{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong, &go] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      // Spread over signs and lengths: thread t takes numbers of its own.
      const int sign = t % 2 == 0 ? 1 : -1;
      for (int i = 0; i < kNumbersPerThread; ++i) {
        const int number = sign * (t * 100003 + i * 7919 + t);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%d", number);
        const std::string text = Encoding::to_text(number);
        int read = 0;
        Encoding::from_text(text, read);
        if (text != expected || read != number) {
          ++wrong;
        }
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
