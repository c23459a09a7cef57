// Decompressing the one Zstandard frame that a zip entry of method 93 holds,
// with libzstd, which holds the state of the frame.
//
// Contract: a ZstdFrame owns one libzstd decompression context, freed when
// the object goes; ready() is false when libzstd could not make it. restart()
// makes it ready for the next entry's frame without giving its memory back.
// decompress() takes the next piece of the entry's data (`input`, every byte
// of it is consumed unless the frame ends first) and calls `out` with each
// piece of decompressed bytes, at most `room` bytes at a time, into `output`
// (`room` bytes long); it stops as soon as `out` returns false. It gives
// kMore while the frame goes on, kEnd once the frame ended and all of it was
// handed to `out` (`left_over` then counts the bytes of `input` after it),
// kBad for data that is no Zstandard frame (one whose window is larger than
// libzstd's default bound of 128 MiB included), and kStopped when `out`
// stopped it.
#ifndef BRINDEL_LAUNCHER_ZSTD_FRAME_H_
#define BRINDEL_LAUNCHER_ZSTD_FRAME_H_

#include <zstd.h>

#include <cstddef>
#include <functional>

namespace launcher {

class ZstdFrame {
 public:
  enum class Step { kMore, kEnd, kBad, kStopped };

  ZstdFrame();
  ~ZstdFrame();
  ZstdFrame(const ZstdFrame&) = delete;
  ZstdFrame& operator=(const ZstdFrame&) = delete;

  bool ready() const { return context_ != nullptr; }
  bool restart();

  Step decompress(const unsigned char* input, std::size_t size, unsigned char* output,
                  std::size_t room,
                  const std::function<bool(const unsigned char*, std::size_t)>& out,
                  std::size_t& left_over);

 private:
  ZSTD_DCtx* context_;
};

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_ZSTD_FRAME_H_
