// The data of one zip entry, streamed into the archive as it is read.
//
// Contract: EntryDataWriter appends what add() gives to `out`, stored as it is
// (zip::kMethodStored), as one raw deflate stream (zip::kMethodDeflated,
// zlib's windowBits -15, ended by finish()) or as one Zstandard frame
// (zip::kMethodZstandard, made as zstd_frames.h says for an entry of `size`
// bytes with `workers` threads; `size` must be what add() gives in all). finish() returns the
// entry's method, the bytes it took in the archive, and the CRC-32, size and file hash
// (file_hash.h) of the bytes given. The same bytes give the same output with the same zlib. Every
// failure throws PublishError.
#ifndef BRINDEL_TOOLS_PUBLISH_ENTRY_DATA_H_
#define BRINDEL_TOOLS_PUBLISH_ENTRY_DATA_H_

#include <zlib.h>
#include <zstd.h>

#include <cstddef>
#include <cstdint>

#include "file_hash.h"
#include "output_file.h"

namespace publish {

struct EntryData {
  unsigned method = 0;
  std::uint64_t compressed = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t size = 0;
  launcher::FileHash hash{};
};

class EntryDataWriter {
 public:
  EntryDataWriter(OutputFile& out, unsigned method, std::uint64_t size = 0, unsigned workers = 1);
  ~EntryDataWriter();
  EntryDataWriter(const EntryDataWriter&) = delete;
  EntryDataWriter& operator=(const EntryDataWriter&) = delete;

  void add(const void* data, std::size_t size);
  EntryData finish();

 private:
  // Runs deflate over what next_in holds, with `flush`, appending its output.
  void deflate_into_archive(int flush);
  // Runs the Zstandard frame over `input` with `end`, appending its output.
  void zstd_into_archive(ZSTD_inBuffer& input, ZSTD_EndDirective end);

  OutputFile& out_;
  unsigned method_;
  std::uint64_t start_;
  z_stream stream_{};
  bool stream_open_ = false;
  ZSTD_CCtx* zstd_ = nullptr;
  std::uint32_t crc32_;
  launcher::FileHasher hasher_;
};

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ENTRY_DATA_H_
