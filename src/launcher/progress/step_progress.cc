// The counters are separate atomics rather than one locked record: the step's
// thread updates them for every piece of a download and must never wait for
// the window. A begin or an end changes several of them at once, so it is
// framed like a sequence lock: the generation is odd while they change, and
// a reader who saw it odd, or changed, in the meantime reads again. Moving the
// count within a step changes one atomic and needs no frame.
#include "step_progress.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace launcher {

namespace {

std::atomic<std::uint64_t> generation{0};
std::atomic<int> unit{static_cast<int>(ProgressUnit::kBytes)};
std::atomic<std::uint64_t> done{0};
std::atomic<std::uint64_t> total{0};

// Every count is stored with release and loaded with acquire: a reader who
// sees a value written after the frame was opened also sees the frame open.
void open_frame() {
  generation.fetch_add(1, std::memory_order_relaxed);
}

void close_frame() {
  generation.fetch_add(1, std::memory_order_release);
}

}  // namespace

void progress_begin(ProgressUnit new_unit, std::uint64_t new_total, std::uint64_t already_done) {
  open_frame();
  unit.store(static_cast<int>(new_unit), std::memory_order_release);
  done.store(already_done, std::memory_order_release);
  total.store(new_total, std::memory_order_release);
  close_frame();
}

void progress_set_total(std::uint64_t new_total) {
  total.store(new_total, std::memory_order_release);
}

void progress_set(std::uint64_t new_done) {
  done.store(new_done, std::memory_order_release);
}

void progress_add(std::uint64_t count) {
  done.fetch_add(count, std::memory_order_release);
}

void progress_end() {
  open_frame();
  total.store(0, std::memory_order_release);
  done.store(0, std::memory_order_release);
  close_frame();
}

ProgressSnapshot progress_snapshot() {
  ProgressSnapshot snapshot;
  for (;;) {
    snapshot.generation = generation.load(std::memory_order_acquire);
    if (snapshot.generation % 2 != 0) {
      std::this_thread::yield();  // a begin or an end is half done
      continue;
    }
    snapshot.unit = static_cast<ProgressUnit>(unit.load(std::memory_order_acquire));
    snapshot.total = total.load(std::memory_order_acquire);
    snapshot.done = done.load(std::memory_order_acquire);
    if (generation.load(std::memory_order_acquire) == snapshot.generation)
      break;
  }
  if (snapshot.known())
    snapshot.done = std::min(snapshot.done, snapshot.total);
  return snapshot;
}

}  // namespace launcher
