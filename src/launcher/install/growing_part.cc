#include "growing_part.h"

#include <algorithm>

namespace launcher {

void GrowingPart::wake_reached(std::uint64_t total) {
  for (auto waiter = awaited_.begin(); waiter != awaited_.end() && waiter->first <= total; ++waiter)
    waiter->second->notify_one();
}

void GrowingPart::wake_all() {
  for (auto& waiter : awaited_) waiter.second->notify_one();
}

void GrowingPart::offered(std::uint64_t total) {
  const std::lock_guard<std::mutex> lock(mutex_);
  handed_ = offered_;
  offered_ = total;
  if (!opened_ && total > 0) {
    opened_ = true;
    file_ = std::make_unique<platform::FollowedFile>(path_.c_str());
  }
  wake_reached(total);
}

void GrowingPart::expect(std::uint64_t size) {
  const std::lock_guard<std::mutex> lock(mutex_);
  expected_ = size;
}

std::uint64_t GrowingPart::still_to_come() {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The piece offered last is counted as still to come until the next offer
  // or the end: it may not have reached the disk yet.
  const std::uint64_t arrived = end_ == End::kComplete ? offered_ : handed_;
  return expected_ > arrived ? expected_ - arrived : 0;
}

void GrowingPart::complete() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (end_ == End::kNone)
    end_ = End::kComplete;
  wake_all();
}

void GrowingPart::abandon() {
  const std::lock_guard<std::mutex> lock(mutex_);
  end_ = End::kAbandoned;
  wake_all();
}

// Under the lock, so that a waiter between its look at the stop flag and its
// wait cannot miss the notice.
void GrowingPart::wake() {
  const std::lock_guard<std::mutex> lock(mutex_);
  wake_all();
}

GrowingPart::Readable GrowingPart::wait_until(std::uint64_t end, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  const auto ready = [&] {
    return stop.load(std::memory_order_relaxed) || end_ != End::kNone || offered_ >= end;
  };
  if (!ready()) {
    std::condition_variable reached;
    const auto awaited = awaited_.emplace(end, &reached);
    reached.wait(lock, ready);
    awaited_.erase(awaited);
  }
  Readable readable{Got::kThere, offered_, end_ == End::kComplete, file_.get()};
  if (stop.load(std::memory_order_relaxed))
    readable.got = Got::kStopped;
  else if (end_ == End::kAbandoned)
    readable.got = Got::kUnreadable;
  else if (offered_ < end)
    readable.got = Got::kOutside;  // complete, and shorter
  return readable;
}

ArchiveBytes::Got GrowingPart::wait_for(std::uint64_t end, const std::atomic<bool>& stop) {
  return wait_until(end, stop).got;
}

void GrowingPart::done_reading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_.reset();
}

// An offered byte reaches the part a moment after it is offered, and the last
// few may wait in the writer's buffer until the next piece: a read that came
// up short waits for the next offer (or the end) and reads on from there.
ArchiveBytes::Got GrowingPart::read(std::uint64_t offset, void* data, std::size_t size,
                                    const std::atomic<bool>& stop) {
  auto* into = static_cast<char*>(data);
  std::uint64_t awaited = offset + size;
  for (;;) {
    const Readable readable = wait_until(awaited, stop);
    // Once complete, the part holds what a read that came up short still
    // needs even where no further offer came.
    const bool offered_them = readable.got == Got::kThere ||
                              (readable.got == Got::kOutside && readable.offered >= offset + size);
    if (!offered_them)
      return readable.got;
    if (readable.file == nullptr || !readable.file->is_open())
      return Got::kUnreadable;
    while (size > 0) {
      const long long got = readable.file->read_at(offset, into, size);
      if (got < 0)
        return Got::kUnreadable;
      if (got == 0)
        break;
      into += got;
      offset += static_cast<std::uint64_t>(got);
      size -= static_cast<std::size_t>(got);
    }
    if (size == 0)
      return Got::kThere;
    // Every offered byte of a complete part is written: none missing can come.
    if (readable.complete)
      return Got::kUnreadable;
    awaited = readable.offered + 1;
  }
}

}  // namespace launcher
