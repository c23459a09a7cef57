/*
 * Compresses small files on background threads and hands the frames out in the order the files
 * were given. Each thread claims the next file index under mutex_, compresses without the lock,
 * and puts a frame or an error text into the slot of the same index. next() waits for the slot at
 * taken_, and advancing taken_ lets the threads claim further files. changed_ signals finished
 * slots, a moved window and shutdown alike, so it is notified with notify_all: a single wake-up
 * could reach a waiter whose condition still does not hold.
 */
#include "zstd_frames.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <utility>

#include "publish_error.h"
#include "zip_format.h"

namespace publish {
namespace {

struct FreeContext {
  void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using Context = std::unique_ptr<ZSTD_CCtx, FreeContext>;

void set(ZSTD_CCtx* context, ZSTD_cParameter parameter, int value) {
  if (ZSTD_isError(ZSTD_CCtx_setParameter(context, parameter, value))) {
    throw PublishError("Cannot set up the Zstandard compression of a zip entry.");
  }
}

// Both directions of a size change are caught: with 10 bytes expected, a file of 9 gives a short
// count, and one of 11 leaves a byte for peek() to find. An empty file passes with size 0.
std::string read_whole(const ZstdAheadFile& file) {
  std::ifstream in(file.source, std::ios::binary);
  if (!in) {
    throw PublishError("Cannot read " + file.source.string() + ".");
  }
  std::string bytes(static_cast<std::size_t>(file.size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uint64_t>(in.gcount()) != file.size || in.peek() != EOF) {
    throw PublishError("Cannot read " + file.source.string() +
                       " whole (did it change meanwhile?).");
  }
  return bytes;
}

std::uint32_t crc32_of(const std::string& bytes) {
  auto crc = ::crc32(0, Z_NULL, 0);
  // zlib counts in uInt; feed it pieces that fit.
  for (std::size_t at = 0; at < bytes.size();) {
    const auto piece = static_cast<uInt>(
        std::min<std::size_t>(bytes.size() - at, std::numeric_limits<uInt>::max()));
    crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), piece);
    at += piece;
  }
  return static_cast<std::uint32_t>(crc);
}

ZstdFrameOfFile compress_file(ZSTD_CCtx* context, const ZstdAheadFile& file) {
  const std::string bytes = read_whole(file);
  // The context serves one file after another and its parameters are sticky, so both they and any
  // state left by a failed frame are cleared first.
  ZSTD_CCtx_reset(context, ZSTD_reset_session_and_parameters);
  configure_zstd(context, file.size, 1);
  ZstdFrameOfFile made;
  // The bound is the worst case for this input, so the frame cannot run out of room; it is cut to
  // the real size below.
  made.frame.resize(ZSTD_compressBound(bytes.size()));
  const std::size_t size =
      ZSTD_compress2(context, made.frame.data(), made.frame.size(), bytes.data(), bytes.size());
  if (ZSTD_isError(size)) {
    throw PublishError("The Zstandard compression of " + file.source.string() + " failed.");
  }
  made.frame.resize(size);
  // The frame may wait in its slot for a while, and the capacity would otherwise stay at the
  // worst-case bound.
  made.frame.shrink_to_fit();
  // The line's CRC-32, size and hash, from the same pass over the bytes.
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  const launcher::FileDigest digest = hasher.finish();
  made.data.method = launcher::kZipMethodZstandard;
  made.data.compressed = size;
  made.data.crc32 = crc32_of(bytes);
  made.data.size = digest.size;
  made.data.hash = digest.hash;
  return made;
}

}  // namespace

void configure_zstd(ZSTD_CCtx* context, std::uint64_t size, unsigned workers) {
  set(context, ZSTD_c_compressionLevel, kZstdLevel);
  set(context, ZSTD_c_contentSizeFlag, 1);
  // The entry's CRC-32 and hash already cover its bytes.
  set(context, ZSTD_c_checksumFlag, 0);
  // Exactly 16 MiB still takes the single-threaded path. Above that, 0 workers becomes 1 because
  // libzstd's 0 selects the single-threaded mode, whose frames can differ from those of the
  // multithreaded one.
  if (size > kZstdAheadMaxBytes) {
    set(context, ZSTD_c_nbWorkers, static_cast<int>(workers == 0 ? 1 : workers));
  }
  if (ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(context, size))) {
    throw PublishError("Cannot set up the Zstandard compression of a zip entry.");
  }
}

ZstdAhead::ZstdAhead(std::vector<ZstdAheadFile> files, unsigned workers)
    : files_(std::move(files)), slots_(files_.size()) {
  if (workers == 0) {
    workers = 1;
  }
  // With 4 workers this is 8, so files 0 to 7 may be claimed before the first next(). It must be
  // set before the threads start, as work() reads it.
  ahead_ = 2 * std::size_t{workers};
  for (unsigned i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { work(); });
  }
}

ZstdAhead::~ZstdAhead() {
  {
    // Setting the flag under the lock keeps a thread that has just tested its condition from going
    // to sleep and missing the wake-up.
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

ZstdFrameOfFile ZstdAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (taken_ >= slots_.size()) {
    throw PublishError("No more files to compress.");
  }
  Slot& slot = slots_[taken_];
  changed_.wait(lock, [&slot] { return slot.done; });
  // The file counts as taken even when it failed, so the error is thrown once and a further call
  // moves on to the next file.
  ++taken_;
  changed_.notify_all();
  if (!slot.made) {
    throw PublishError(slot.fault);
  }
  ZstdFrameOfFile made = std::move(*slot.made);
  slot.made.reset();
  return made;
}

void ZstdAhead::work() {
  Context context(ZSTD_createCCtx());
  for (;;) {
    std::size_t mine = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] {
        // With ahead_ at 8 and nothing taken, a thread wanting file 8 waits; once taken_ is 1, 8 <
        // 9 lets it go on. When no files are left, the thread ends without waiting for the
        // destructor.
        return stopping_ || claimed_ >= files_.size() || claimed_ < taken_ + ahead_;
      });
      if (stopping_ || claimed_ >= files_.size()) {
        return;
      }
      mine = claimed_++;
    }
    Slot result;
    try {
      // A missing context is reported through the slot of each file claimed, so that next() throws
      // it on the caller's thread; an exception leaving work() would end the program.
      if (!context) {
        throw PublishError(
            "Cannot start the Zstandard compression of a zip entry (out of memory?).");
      }
      result.made = compress_file(context.get(), files_[mine]);
    } catch (const PublishError& error) {
      result.fault = error.what();
    } catch (const std::bad_alloc&) {
      result.fault = "Out of memory while compressing " + files_[mine].source.string() + ".";
    }
    result.done = true;
    {
      // Only the hand-over needs the lock; compressing outside it lets the other threads and
      // next() proceed meanwhile.
      const std::lock_guard<std::mutex> lock(mutex_);
      slots_[mine] = std::move(result);
    }
    changed_.notify_all();
  }
}

}  // namespace publish
