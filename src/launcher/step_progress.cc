// The counters are separate atomics rather than one locked record: the step's
// thread updates them for every piece of a download and must never wait for
// the window. The generation is written last on begin and end, and read
// first, so that a reader who sees a new generation sees its counts too.
#include "step_progress.h"

#include <algorithm>
#include <atomic>

namespace launcher {

namespace {

std::atomic<std::uint64_t> generation{0};
std::atomic<int> unit{static_cast<int>(ProgressUnit::kBytes)};
std::atomic<std::uint64_t> done{0};
std::atomic<std::uint64_t> total{0};

}  // namespace

void progress_begin(ProgressUnit new_unit, std::uint64_t new_total, std::uint64_t already_done) {
  unit.store(static_cast<int>(new_unit), std::memory_order_relaxed);
  done.store(already_done, std::memory_order_relaxed);
  total.store(new_total, std::memory_order_relaxed);
  generation.fetch_add(1, std::memory_order_release);
}

void progress_set_total(std::uint64_t new_total) {
  total.store(new_total, std::memory_order_relaxed);
}

void progress_set(std::uint64_t new_done) {
  done.store(new_done, std::memory_order_relaxed);
}

void progress_add(std::uint64_t count) {
  done.fetch_add(count, std::memory_order_relaxed);
}

void progress_end() {
  total.store(0, std::memory_order_relaxed);
  done.store(0, std::memory_order_relaxed);
  generation.fetch_add(1, std::memory_order_release);
}

ProgressSnapshot progress_snapshot() {
  ProgressSnapshot snapshot;
  snapshot.generation = generation.load(std::memory_order_acquire);
  snapshot.unit = static_cast<ProgressUnit>(unit.load(std::memory_order_relaxed));
  snapshot.total = total.load(std::memory_order_relaxed);
  snapshot.done = done.load(std::memory_order_relaxed);
  if (snapshot.known())
    snapshot.done = std::min(snapshot.done, snapshot.total);
  return snapshot;
}

}  // namespace launcher
