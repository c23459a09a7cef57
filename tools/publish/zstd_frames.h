// The Zstandard frames of a package's files, one frame per zip entry.
//
// Contract: kZstdLevel is the level every frame is made with (19: the
// highest of libzstd's ordinary levels; on shared libraries the "ultra"
// levels above it save a fraction of a per cent more, at a slower pace and
// with windows of 32 to 128 MiB that every launcher would have to hold on
// every core while it decompresses, where level 19's is at most 8 MiB).
// configure_zstd() sets a context up for one frame of `size` bytes with
// that level: the size goes into the frame's header, and a file above
// kZstdAheadMaxBytes is split among `workers` threads (libzstd's
// multithreaded mode, whose frames do not depend on the number of threads),
// a smaller one is made on the calling thread; so a frame's bytes depend on
// the file's bytes alone (and libzstd's version).
//
// ZstdAhead compresses the files it is given, each at most
// kZstdAheadMaxBytes, on `workers` threads of its own, a few files ahead of
// the one taken, and holds each frame in memory until next() takes it, in
// the order given; so the memory it holds stays within a few files per
// thread. next() gives the frame and what the entry's line needs of the
// file (its CRC-32, size and hash; `data.compressed` is the frame's size);
// a file that cannot be read, or whose size is not the one given, makes
// next() throw PublishError for that file. The destructor stops the threads
// (a file being compressed is finished first).
#ifndef BRINDEL_TOOLS_PUBLISH_ZSTD_FRAMES_H_
#define BRINDEL_TOOLS_PUBLISH_ZSTD_FRAMES_H_

#include <zstd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "entry_data.h"

namespace publish {

constexpr int kZstdLevel = 19;
constexpr std::uint64_t kZstdAheadMaxBytes = 16 * 1024 * 1024;

// Throws PublishError when libzstd refuses a setting.
void configure_zstd(ZSTD_CCtx* context, std::uint64_t size, unsigned workers);

struct ZstdAheadFile {
  std::filesystem::path source;
  std::uint64_t size = 0;
};

struct ZstdFrameOfFile {
  std::string frame;
  EntryData data;
};

class ZstdAhead {
 public:
  ZstdAhead(std::vector<ZstdAheadFile> files, unsigned workers);
  ~ZstdAhead();
  ZstdAhead(const ZstdAhead&) = delete;
  ZstdAhead& operator=(const ZstdAhead&) = delete;

  ZstdFrameOfFile next();

 private:
  struct Slot {
    std::optional<ZstdFrameOfFile> made;
    std::string fault;
    bool done = false;
  };

  void work();

  std::vector<ZstdAheadFile> files_;
  std::vector<Slot> slots_;
  std::size_t ahead_;        // how far past the next file to take the threads may go
  std::size_t claimed_ = 0;  // the next file a thread compresses
  std::size_t taken_ = 0;    // the next file next() gives
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::thread> threads_;
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ZSTD_FRAMES_H_
