// Inflating the deflated data of one zip entry: in one call with libdeflate
// where the entry is small enough to hold whole, as a zlib stream otherwise.
//
// Contract: a RawInflate inflates raw deflate data (no zlib or gzip wrapper,
// as a zip entry stores it), one entry after another; ready() is false when
// it could not be set up. restart() makes it ready for the next entry's data,
// `compressed` bytes that the index says inflate to `size`, without giving
// its memory back. inflate() takes the next piece of the data (`input`) and
// calls `out` with each piece of inflated bytes, at most `room` bytes at a
// time, the pieces in order; it stops as soon as `out` returns false. It
// gives kMore while the stream goes on, kEnd once its end was met
// (`left_over` then counts the bytes given after it, in this call and any
// before), kBad for data that is no deflate stream, and kStopped when `out`
// stopped it.
//
// An entry of at most kWholeInflateBytes, packed and unpacked, is held until
// its last byte and inflated whole into a buffer of its size; where that
// fails (the data is no deflate stream, ends early, inflates past `size`, or
// more than `compressed` bytes come), the held bytes go through the zlib
// stream instead, so that what `out` sees and the step given are the
// stream's. So each worker holds at most twice kWholeInflateBytes, and the
// entries that are many and small, for which libdeflate is much the faster,
// cost no stream's state; a larger one streams through zlib's 32 KiB window
// and the caller's `output` (`room` bytes long).
#ifndef BRINDEL_LAUNCHER_RAW_INFLATE_H_
#define BRINDEL_LAUNCHER_RAW_INFLATE_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct libdeflate_decompressor;

namespace launcher {

constexpr std::size_t kWholeInflateBytes = 4u << 20;

class RawInflate {
 public:
  enum class Step { kMore, kEnd, kBad, kStopped };
  using Out = std::function<bool(const unsigned char*, std::size_t)>;

  RawInflate();
  ~RawInflate();
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;

  bool ready() const { return ready_; }
  bool restart(std::uint64_t compressed, std::uint64_t size);

  Step inflate(const unsigned char* input, std::size_t size, unsigned char* output,
               std::size_t room, const Out& out, std::size_t& left_over);

 private:
  struct FreeDecompressor {
    void operator()(libdeflate_decompressor* decompressor) const;
  };

  Step inflate_held(unsigned char* output, std::size_t room, const Out& out,
                    std::size_t& left_over);
  Step stream_held(unsigned char* output, std::size_t room, const Out& out, std::size_t& left_over);
  Step stream(const unsigned char* input, std::size_t size, unsigned char* output, std::size_t room,
              const Out& out, std::size_t& left_over);

  z_stream stream_{};
  bool ready_ = false;
  std::unique_ptr<libdeflate_decompressor, FreeDecompressor> whole_;
  // While an entry is held: its data so far, its announced sizes, and the
  // room it inflates into.
  bool holding_ = false;
  std::vector<unsigned char> held_;
  std::uint64_t compressed_ = 0;
  std::size_t size_ = 0;
  std::vector<unsigned char> inflated_;
  // A held entry was inflated whole: what comes after is past its end.
  bool ended_ = false;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RAW_INFLATE_H_
