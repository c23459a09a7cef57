// The file hash (file_hash.h) computed on a thread of its own, so that a
// download can go on receiving while the bytes it already has are hashed:
// hashing on the downloading thread would add its whole time to the
// download's.
//
// Contract: a BackgroundHasher owns one thread from construction to
// destruction. update() copies the bytes into blocks of its own and returns
// at once, unless kQueuedBlocks full blocks are still waiting to be hashed:
// then it waits for one, so the memory held stays within
// (kQueuedBlocks + 2) * kBlockBytes however fast the bytes come. finish()
// waits until every byte given has been hashed and returns their size and
// digest, the same as FileHasher over the same bytes; the hasher takes no
// bytes after that. The destructor ends the thread without hashing what is
// still queued. update() and finish() are called by one thread, the owner's.
#ifndef BRINDEL_LAUNCHER_BACKGROUND_HASHER_H_
#define BRINDEL_LAUNCHER_BACKGROUND_HASHER_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_hash.h"

namespace launcher {

class BackgroundHasher {
 public:
  static constexpr std::size_t kBlockBytes = 1024 * 1024;
  static constexpr std::size_t kQueuedBlocks = 4;

  BackgroundHasher();
  ~BackgroundHasher();
  BackgroundHasher(const BackgroundHasher&) = delete;
  BackgroundHasher& operator=(const BackgroundHasher&) = delete;

  void update(const void* data, std::size_t size);
  FileDigest finish();

 private:
  using Block = std::vector<unsigned char>;

  // Hands the block being filled to the thread; waits while the queue is
  // full.
  void queue_filled_block();
  void hash_queued_blocks();

  // The owner's alone: the block being filled, its fill, and the bytes given.
  std::unique_ptr<Block> filling_;
  std::size_t filled_ = 0;
  bool finished_ = false;

  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_. A block in `queued_` is full except for the last one
  // that finish() queues, whose length is `last_length_`.
  std::deque<std::unique_ptr<Block>> queued_;
  std::vector<std::unique_ptr<Block>> spare_;
  std::size_t last_length_ = kBlockBytes;
  bool input_ended_ = false;
  bool hashed_all_ = false;
  bool stopping_ = false;
  FileDigest digest_;

  // The thread's alone until it has set hashed_all_.
  FileHasher hasher_;

  // Last, so that it starts after everything above exists.
  std::thread thread_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_BACKGROUND_HASHER_H_
