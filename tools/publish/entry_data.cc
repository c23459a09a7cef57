/*
 * Compresses one zip entry piece by piece straight into the output file while summing up the bytes
 * it was given. The constructor notes where the entry starts and sets up the codec for its method,
 * add() feeds hash, CRC and codec alike, and finish() closes the stream and gathers the totals.
 * Call finish() once, after the last add(). Nothing else may append to the same output in between,
 * as the compressed size is taken from its position.
 */
#include "entry_data.h"

#include <array>
#include <limits>

#include "publish_error.h"
#include "zip_format.h"
#include "zstd_frames.h"

namespace publish {
namespace {

// Raw deflate, as a zip entry holds it: no zlib header or trailer.
constexpr int kRawDeflateWindowBits = -15;
constexpr int kMemoryLevel = 8;
constexpr std::size_t kOutputChunk = 64 * 1024;

}  // namespace

EntryDataWriter::EntryDataWriter(OutputFile& out, unsigned method, std::uint64_t size,
                                 unsigned workers)
    : out_(out),
      method_(method),
      start_(out.position()),
      crc32_(static_cast<std::uint32_t>(::crc32(0, Z_NULL, 0))) {
  if (method_ == zip::kMethodDeflated) {
    if (deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawDeflateWindowBits,
                     kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw PublishError("Cannot start the compression of a zip entry (out of memory?).");
    }
    stream_open_ = true;
  } else if (method_ == zip::kMethodZstandard) {
    zstd_ = ZSTD_createCCtx();
    if (zstd_ == nullptr) {
      throw PublishError("Cannot start the compression of a zip entry (out of memory?).");
    }
    try {
      configure_zstd(zstd_, size, workers);
    } catch (...) {
      // A constructor that throws gets no destructor call, so the context must be freed here.
      ZSTD_freeCCtx(zstd_);
      throw;
    }
  }
}

EntryDataWriter::~EntryDataWriter() {
  if (stream_open_) {
    deflateEnd(&stream_);
  }
  // Freeing a null context does nothing, so the other methods need no test.
  ZSTD_freeCCtx(zstd_);
}

void EntryDataWriter::add(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  hasher_.update(data, size);
  // With a 64-bit size, 5368709120 bytes go as 4294967295 and then 1073741825; the CRC carries on
  // from piece to piece.
  while (size > 0) {
    // zlib counts in uInt; feed it pieces that fit.
    const std::size_t piece =
        size < std::numeric_limits<uInt>::max() ? size : std::numeric_limits<uInt>::max();
    crc32_ = static_cast<std::uint32_t>(::crc32(crc32_, bytes, static_cast<uInt>(piece)));
    if (method_ == zip::kMethodDeflated) {
      stream_.next_in = const_cast<Bytef*>(bytes);
      stream_.avail_in = static_cast<uInt>(piece);
      deflate_into_archive(Z_NO_FLUSH);
    } else if (zstd_ != nullptr) {
      ZSTD_inBuffer input{bytes, piece, 0};
      zstd_into_archive(input, ZSTD_e_continue);
    } else {
      out_.append(bytes, piece);
    }
    bytes += piece;
    size -= piece;
  }
}

EntryData EntryDataWriter::finish() {
  // Closing is needed even when no bytes were added: an empty deflate stream or Zstandard frame
  // still has bytes of its own.
  if (method_ == zip::kMethodDeflated) {
    stream_.next_in = Z_NULL;
    stream_.avail_in = 0;
    deflate_into_archive(Z_FINISH);
  } else if (zstd_ != nullptr) {
    ZSTD_inBuffer input{nullptr, 0, 0};
    zstd_into_archive(input, ZSTD_e_end);
  }
  EntryData data;
  data.method = method_;
  // Taken only after the closing calls above, which may still append.
  data.compressed = out_.position() - start_;
  data.crc32 = crc32_;
  const launcher::FileDigest digest = hasher_.finish();
  data.size = digest.size;
  data.hash = digest.hash;
  return data;
}

void EntryDataWriter::deflate_into_archive(int flush) {
  std::array<Bytef, kOutputChunk> chunk;
  int result = Z_OK;
  // A full chunk may mean that more output waits, so deflate runs again: 150000 bytes leave as
  // 65536, 65536 and 18928. When the last chunk was exactly full, the extra call may give
  // Z_BUF_ERROR with nothing written, which is no failure; hence only Z_STREAM_ERROR throws.
  do {
    stream_.next_out = chunk.data();
    stream_.avail_out = static_cast<uInt>(chunk.size());
    result = deflate(&stream_, flush);
    if (result == Z_STREAM_ERROR) {
      throw PublishError("The compression of a zip entry failed.");
    }
    out_.append(chunk.data(), chunk.size() - stream_.avail_out);
  } while (stream_.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
}

void EntryDataWriter::zstd_into_archive(ZSTD_inBuffer& input, ZSTD_EndDirective end) {
  std::array<unsigned char, kOutputChunk> chunk;
  for (;;) {
    ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
    const std::size_t left = ZSTD_compressStream2(zstd_, &output, &input, end);
    if (ZSTD_isError(left)) {
      throw PublishError("The compression of a zip entry failed.");
    }
    out_.append(chunk.data(), output.pos);
    // Going on: until the input is taken; ending: until the frame is flushed.
    if (end == ZSTD_e_end ? left == 0 : input.pos == input.size) {
      return;
    }
  }
}

}  // namespace publish
