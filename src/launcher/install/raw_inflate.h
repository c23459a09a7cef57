// Inflating the deflated data of one zip entry with zlib, which holds the
// state of the stream.
//
// Contract: a RawInflate owns one zlib stream for raw deflate data (no zlib
// or gzip wrapper, as a zip entry stores it), ended when the object goes;
// ready() is false when zlib could not set it up. restart() makes it ready
// for the next entry's data without giving its memory back. inflate() takes
// the next piece of the data (`input`, every byte of it is consumed unless
// the stream ends first) and calls `out` with each piece of inflated bytes,
// at most `room` bytes at a time, into `output` (`room` bytes long); it stops
// as soon as `out` returns false. It gives kMore while the stream goes on,
// kEnd once its end was met (`left_over` then counts the bytes of `input`
// after it), kBad for data that is no deflate stream, and kStopped when `out`
// stopped it.
#ifndef BRINDEL_LAUNCHER_RAW_INFLATE_H_
#define BRINDEL_LAUNCHER_RAW_INFLATE_H_

#include <zlib.h>

#include <cstddef>
#include <functional>

namespace launcher {

class RawInflate {
 public:
  enum class Step { kMore, kEnd, kBad, kStopped };

  RawInflate();
  ~RawInflate();
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;

  bool ready() const { return ready_; }
  bool restart();

  Step inflate(const unsigned char* input, std::size_t size, unsigned char* output,
               std::size_t room, const std::function<bool(const unsigned char*, std::size_t)>& out,
               std::size_t& left_over);

 private:
  z_stream stream_{};
  bool ready_ = false;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_RAW_INFLATE_H_
