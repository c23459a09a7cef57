#include "raw_inflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <limits>

namespace launcher {

namespace {

// A raw deflate stream: negative window bits leave out zlib's wrapper.
constexpr int kRawWindowBits = -15;

}  // namespace

void RawInflate::FreeDecompressor::operator()(libdeflate_decompressor* decompressor) const {
  libdeflate_free_decompressor(decompressor);
}

RawInflate::RawInflate() : whole_(libdeflate_alloc_decompressor()) {
  ready_ = inflateInit2(&stream_, kRawWindowBits) == Z_OK;
  if (ready_ && !whole_) {
    inflateEnd(&stream_);
    ready_ = false;
  }
}

RawInflate::~RawInflate() {
  if (ready_)
    inflateEnd(&stream_);
}

bool RawInflate::restart(std::uint64_t compressed, std::uint64_t size) {
  ready_ = ready_ && inflateReset(&stream_) == Z_OK;
  holding_ = compressed <= kWholeInflateBytes && size <= kWholeInflateBytes;
  ended_ = false;
  held_.clear();
  if (holding_) {
    compressed_ = compressed;
    size_ = static_cast<std::size_t>(size);
    held_.reserve(static_cast<std::size_t>(compressed));
    if (inflated_.size() < size_)
      inflated_.resize(size_);
  }
  return ready_;
}

RawInflate::Step RawInflate::inflate(const unsigned char* input, std::size_t size,
                                     unsigned char* output, std::size_t room, const Out& out,
                                     std::size_t& left_over) {
  left_over = 0;
  if (!ready_)
    return Step::kBad;
  if (ended_) {
    left_over = size;
    return Step::kEnd;
  }
  if (!holding_)
    return stream(input, size, output, room, out, left_over);
  if (size > compressed_ - held_.size()) {
    // More than the entry's data: the stream tells what it is.
    const Step step = stream_held(output, room, out, left_over);
    if (step == Step::kEnd) {
      left_over += size;
      return step;
    }
    return step == Step::kMore ? stream(input, size, output, room, out, left_over) : step;
  }
  held_.insert(held_.end(), input, input + size);
  if (held_.size() < compressed_)
    return Step::kMore;
  return inflate_held(output, room, out, left_over);
}

// The held entry in one call; where it does not inflate to at most its
// size, the stream goes over it instead.
RawInflate::Step RawInflate::inflate_held(unsigned char* output, std::size_t room, const Out& out,
                                          std::size_t& left_over) {
  std::size_t used = 0;
  std::size_t made = 0;
  const libdeflate_result result = libdeflate_deflate_decompress_ex(
      whole_.get(), held_.data(), held_.size(), inflated_.data(), size_, &used, &made);
  if (result != LIBDEFLATE_SUCCESS)
    return stream_held(output, room, out, left_over);
  holding_ = false;
  ended_ = true;
  room = std::max<std::size_t>(room, 1);
  for (std::size_t at = 0; at < made; at += room) {
    if (!out(inflated_.data() + at, std::min(room, made - at)))
      return Step::kStopped;
  }
  left_over = held_.size() - used;
  return Step::kEnd;
}

// The held bytes through the zlib stream, which has seen none of them yet.
RawInflate::Step RawInflate::stream_held(unsigned char* output, std::size_t room, const Out& out,
                                         std::size_t& left_over) {
  holding_ = false;
  const Step step = stream(held_.data(), held_.size(), output, room, out, left_over);
  held_.clear();
  return step;
}

RawInflate::Step RawInflate::stream(const unsigned char* input, std::size_t size,
                                    unsigned char* output, std::size_t room, const Out& out,
                                    std::size_t& left_over) {
  left_over = 0;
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
