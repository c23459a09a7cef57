#include "raw_inflate.h"

#include <algorithm>
#include <limits>

namespace launcher {

namespace {

// A raw deflate stream: negative window bits leave out zlib's wrapper.
constexpr int kRawWindowBits = -15;

}  // namespace

RawInflate::RawInflate() {
  ready_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK;
}

RawInflate::~RawInflate() {
  if (ready_)
    inflateEnd(&stream_);
}

bool RawInflate::restart() {
  ready_ = ready_ && inflateReset(&stream_) == Z_OK;
  return ready_;
}

RawInflate::Step RawInflate::inflate(
    const unsigned char* input, std::size_t size, unsigned char* output, std::size_t room,
    const std::function<bool(const unsigned char*, std::size_t)>& out, std::size_t& left_over) {
  left_over = 0;
  if (!ready_)
    return Step::kBad;
  // zlib counts in uInt: a piece larger than that goes in several turns.
  constexpr std::size_t kLargest = std::numeric_limits<uInt>::max();
  room = std::min(room, kLargest);
  while (size > 0) {
    const std::size_t piece = std::min(size, kLargest);
    stream_.next_in = const_cast<unsigned char*>(input);
    stream_.avail_in = static_cast<uInt>(piece);
    int status = Z_OK;
    do {
      stream_.next_out = output;
      stream_.avail_out = static_cast<uInt>(room);
      status = ::inflate(&stream_, Z_NO_FLUSH);
      const std::size_t made = room - stream_.avail_out;
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
        return Step::kBad;
      if (made > 0 && !out(output, made))
        return Step::kStopped;
      if (status == Z_STREAM_END) {
        left_over = stream_.avail_in + (size - piece);
        return Step::kEnd;
      }
      // Z_BUF_ERROR: no progress was possible, which with input left and
      // room to spare means the input is used up.
    } while (stream_.avail_out == 0 || (stream_.avail_in > 0 && status != Z_BUF_ERROR));
    input += piece;
    size -= piece;
  }
  return Step::kMore;
}

}  // namespace launcher
