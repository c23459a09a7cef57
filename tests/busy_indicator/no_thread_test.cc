// When no thread can be started, the long step runs without an indicator: no
// window is made, and the stop returns at once. This program stands in for
// pthread_create, so that thread creation can be refused on demand; it
// forwards to the real one (or to a sanitizer's) otherwise.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>

#include "busy_indicator.h"
#include "expected_texts.h"
#include "platform/platform.h"
#include "toolkit_errors.h"
#include "x_observer.h"

namespace {

std::atomic<bool> refuse_threads{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*body)(void*), void* argument) noexcept {
  if (refuse_threads)
    return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, body, argument);
}

namespace {

using test_support::RootEvent;
using test_support::wait_until;
using test_support::XObserver;

std::vector<RootEvent> events_within(XObserver& observer, std::chrono::milliseconds span) {
  std::vector<RootEvent> events;
  wait_until(
      [&] {
        for (const RootEvent& event : observer.drain_root_events()) events.push_back(event);
        return false;
      },
      span);
  return events;
}

TEST(BusyIndicatorWithoutThread, StepRunsWithoutIndicatorAndStopReturnsAtOnce) {
  XObserver observer(XObserver::ConnectionOf{watch_toolkit_errors()});
  observer.watch_root();

  refuse_threads = true;
  start_busy_indicator(test_support::kCaptionExtracting);
  // A start that counted on the thread that never came would leave this stop
  // waiting for it for ever.
  const auto begin = std::chrono::steady_clock::now();
  stop_busy_indicator();
  const std::chrono::duration<double, std::milli> stop_took =
      std::chrono::steady_clock::now() - begin;
  EXPECT_LT(stop_took.count(), 5.0) << "the start counts on a thread that never came";
  refuse_threads = false;
  EXPECT_TRUE(events_within(observer, std::chrono::milliseconds(200)).empty())
      << "a window was made without an indicator thread";

  // The next step, with threads to be had again, gets its indicator.
  start_busy_indicator(test_support::kCaptionExtracting);
  stop_busy_indicator();
  EXPECT_FALSE(events_within(observer, std::chrono::milliseconds(200)).empty())
      << "no window once threads could be started again";
  for (const std::string& error : toolkit_errors()) ADD_FAILURE() << error;
}

}  // namespace
