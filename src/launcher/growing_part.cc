#include "growing_part.h"

#include <algorithm>

namespace launcher {

void GrowingPart::offered(std::uint64_t total) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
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
  return expected_ > offered_ ? expected_ - offered_ : 0;
}

std::uint64_t GrowingPart::offered_so_far() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return offered_;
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
std::uint64_t GrowingPart::wait_beyond_position() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] {
    return end_ != End::kNone || (offered_ > position_ && offered_ != short_at_);
  });
  if (end_ == End::kAbandoned)
    return position_;
  return offered_;
}

void GrowingPart::done_reading() {
  const std::lock_guard<std::mutex> lock(mutex_);
  file_.reset();
}

long long GrowingPart::read(void* data, std::size_t size) {
  for (;;) {
    const std::uint64_t limit = wait_beyond_position();
    End end;
    platform::FollowedFile* file = nullptr;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      end = end_;
      file = file_.get();
    }
    if (end == End::kAbandoned)
      return -1;
    if (limit <= position_) {
      if (end == End::kComplete)
        return 0;
      continue;
    }
    if (file == nullptr || !file->is_open())
      return -1;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - position_));
    const long long got = file->read_at(position_, data, want);
    if (got < 0)
      return -1;
    if (got > 0) {
      position_ += static_cast<std::uint64_t>(got);
      return got;
    }
    // Every offered byte of a complete part is written: none missing can come.
    if (end == End::kComplete)
      return -1;
    const std::lock_guard<std::mutex> lock(mutex_);
    short_at_ = limit;
  }
}

}  // namespace launcher
