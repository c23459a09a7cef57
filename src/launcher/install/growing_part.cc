#include "growing_part.h"

#include <algorithm>

namespace launcher {

void GrowingPart::offered(std::uint64_t total) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    handed_ = offered_;
    offered_ = total;
    if (!opened_ && total > 0) {
      opened_ = true;
      file_ = std::make_unique<platform::FollowedFile>(path_.c_str());
    }
  }
  changed_.notify_one();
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
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (end_ == End::kNone)
      end_ = End::kComplete;
  }
  changed_.notify_one();
}

void GrowingPart::abandon() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    end_ = End::kAbandoned;
  }
  changed_.notify_one();
}

// An offered byte reaches the part a moment after it is offered, and the last
// few may wait in the writer's buffer until the next piece: a read that came
// up short waits for the next offer (or the end) rather than spin.
GrowingPart::Readable GrowingPart::wait_for_more(std::uint64_t short_at) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this, short_at] {
    return end_ != End::kNone || (offered_ > position_ && offered_ != short_at);
  });
  return {offered_, end_, file_.get()};
}

void GrowingPart::done_reading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_.reset();
}

long long GrowingPart::read(void* data, std::size_t size) {
  std::uint64_t short_at = 0;
  for (;;) {
    const Readable readable = wait_for_more(short_at);
    if (readable.end == End::kAbandoned)
      return -1;
    if (readable.limit <= position_) {
      if (readable.end == End::kComplete)
        return 0;
      continue;
    }
    if (readable.file == nullptr || !readable.file->is_open())
      return -1;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, readable.limit - position_));
    const long long got = readable.file->read_at(position_, data, want);
    if (got != 0) {
      if (got > 0)
        position_ += static_cast<std::uint64_t>(got);
      return got < 0 ? -1 : got;
    }
    // Every offered byte of a complete part is written: none missing can come.
    if (readable.end == End::kComplete)
      return -1;
    short_at = readable.limit;
  }
}

}  // namespace launcher
