#include "zstd_frame.h"

namespace launcher {

ZstdFrame::ZstdFrame() : context_(ZSTD_createDCtx()) {}

ZstdFrame::~ZstdFrame() {
  ZSTD_freeDCtx(context_);
}

bool ZstdFrame::restart() {
  return context_ != nullptr && !ZSTD_isError(ZSTD_DCtx_reset(context_, ZSTD_reset_session_only));
}

ZstdFrame::Step ZstdFrame::decompress(
    const unsigned char* input, std::size_t size, unsigned char* output, std::size_t room,
    const std::function<bool(const unsigned char*, std::size_t)>& out, std::size_t& left_over) {
  left_over = 0;
  if (context_ == nullptr)
    return Step::kBad;
  ZSTD_inBuffer in{input, size, 0};
  for (;;) {
    ZSTD_outBuffer made{output, room, 0};
    const std::size_t status = ZSTD_decompressStream(context_, &made, &in);
    if (ZSTD_isError(status))
      return Step::kBad;
    if (made.pos > 0 && !out(output, made.pos))
      return Step::kStopped;
    // 0: the frame is decoded and flushed whole; libzstd reads no byte past it.
    if (status == 0) {
      left_over = in.size - in.pos;
      return Step::kEnd;
    }
    // A full output may leave more of the frame inside libzstd.
    if (in.pos == in.size && made.pos < room)
      return Step::kMore;
  }
}

}  // namespace launcher
