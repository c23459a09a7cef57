/*
 * Feeds a hash from a worker thread through a queue of fixed-size blocks. The owner fills a block
 * without the lock and queues it when full; the worker pops it, hashes it unlocked and puts it on
 * the spare list for reuse. One condition variable serves both directions, so each wait tests its
 * own predicate.
 */
#include "background_hasher.h"

#include <algorithm>
#include <cstring>

namespace launcher {

BackgroundHasher::BackgroundHasher() : thread_([this] { hash_queued_blocks(); }) {}

BackgroundHasher::~BackgroundHasher() {
  {
    // Without the lock, the worker could test its predicate, miss the change and sleep through the
    // notify, and join() would never return.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundHasher::update(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    if (!filling_) {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (spare_.empty()) {
        filling_ = std::make_unique<Block>(kBlockBytes);
      } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    const std::size_t piece = std::min(size, kBlockBytes - filled_);
    std::memcpy(filling_->data() + filled_, bytes, piece);
    filled_ += piece;
    bytes += piece;
    size -= piece;
    if (filled_ == kBlockBytes)
      queue_filled_block();
  }
}

void BackgroundHasher::queue_filled_block() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return queued_.size() < kQueuedBlocks; });
    queued_.push_back(std::move(filling_));
  }
  filled_ = 0;
  changed_.notify_all();
}

FileDigest BackgroundHasher::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!finished_) {
    finished_ = true;
    // Null when the input ended on a block boundary. After 2.5 MiB, two full blocks went before
    // and this one sets last_length_ to 524288; after 2 MiB, last_length_ keeps kBlockBytes.
    if (filling_) {
      queued_.push_back(std::move(filling_));
      last_length_ = filled_;
      filled_ = 0;
    }
    input_ended_ = true;
    changed_.notify_all();
  }
  changed_.wait(lock, [this] { return hashed_all_; });
  return digest_;
}

void BackgroundHasher::hash_queued_blocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || input_ended_ || !queued_.empty(); });
    if (stopping_)
      return;
    // An empty queue gets past the wait only once input_ended_ is set, so no block can still
    // follow.
    if (queued_.empty()) {
      digest_ = hasher_.finish();
      hashed_all_ = true;
      changed_.notify_all();
      return;
    }
    std::unique_ptr<Block> block = std::move(queued_.front());
    queued_.pop_front();
    // Only the block that finish() queued last may be partly filled.
    const std::size_t length = queued_.empty() && input_ended_ ? last_length_ : kBlockBytes;
    changed_.notify_all();
    // Unlocked, so that the owner can queue further blocks during the hashing.
    lock.unlock();
    hasher_.update(block->data(), length);
    lock.lock();
    spare_.push_back(std::move(block));
  }
}

}  // namespace launcher
