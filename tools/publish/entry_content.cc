/*
 * Gives back the unpacked bytes of one archive entry after proving them against its index line.
 * read_entry_content() first bounds the two sizes, as they decide how much memory is taken;
 * stored_bytes() then finds the raw data behind the local header, and the line's method picks how
 * it unpacks. inflated() and unframed() report bad data by an empty vector, which the closing size
 * and hash check turns into a refusal for a line whose size is not zero.
 */
#include "entry_content.h"

#include <zlib.h>
#include <zstd.h>

#include <array>
#include <fstream>
#include <limits>
#include <string>

#include "file_hash.h"
#include "publish_error.h"
#include "zip_format.h"
#include "zip_local_header.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// Stored bytes never take more than this beyond what they unpack to:
// deflate adds a few bytes per block to what it cannot shrink, and the
// publishing tool stores such entries anyway.
constexpr std::uint64_t kMostStoredOverhead = 1024 * 1024;

[[noreturn]] void refuse(const fs::path& archive, const launcher::IndexEntry& line,
                         const std::string& why) {
  throw PublishError("Cannot read \"" + line.name + "\" from " + archive.string() + ": " + why +
                     ".");
}

std::vector<unsigned char> stored_bytes(const fs::path& archive, const launcher::IndexEntry& line) {
  // A file that does not open needs no test of its own: the seek and the read then fail too, and
  // the check after them refuses it.
  std::ifstream in(archive, std::ios::binary);
  std::array<unsigned char, launcher::kZipLocalHeaderBytes> fixed{};
  in.seekg(static_cast<std::streamoff>(line.offset));
  in.read(reinterpret_cast<char*>(fixed.data()), fixed.size());
  if (!in) {
    refuse(archive, line, "the archive ends before its local header");
  }
  launcher::ZipLocalHeader header;
  launcher::parse_local_header_fixed(fixed.data(), header);
  // The fixed part must be parsed first, as it gives the length of what follows. Reading exactly
  // that many bytes leaves the stream at the entry's data.
  std::vector<unsigned char> rest(header.variable_bytes());
  in.read(reinterpret_cast<char*>(rest.data()), static_cast<std::streamsize>(rest.size()));
  if (!in || !header.has_signature() ||
      launcher::parse_local_header_rest(rest.data(), header) != launcher::ZipHeaderRest::kSound ||
      header.name != line.name) {
    refuse(archive, line, "its local header is not the index's");
  }
  std::vector<unsigned char> data(static_cast<std::size_t>(line.compressed));
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!in) {
    refuse(archive, line, "the archive ends within its data");
  }
  return data;
}

std::vector<unsigned char> inflated(const std::vector<unsigned char>& data, std::size_t size) {
  std::vector<unsigned char> content(size);
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
    throw PublishError("Cannot start zlib's inflate.");
  }
  // One call: both sizes are within the bound, which fits a uInt.
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = content.data();
  stream.avail_out = static_cast<uInt>(content.size());
  const int result = inflate(&stream, Z_FINISH);
  // All three must hold: content that falls short leaves avail_out above 0, bytes after the
  // stream's end leave avail_in above 0, and a stream that unpacks to 101 bytes for a size of 100
  // does not reach Z_STREAM_END.
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0 && stream.avail_out == 0;
  inflateEnd(&stream);
  if (!whole) {
    content.clear();
  }
  return content;
}

std::vector<unsigned char> unframed(const std::vector<unsigned char>& data, std::size_t size) {
  std::vector<unsigned char> content(size);
  const std::size_t made =
      ZSTD_decompress(content.data(), content.size(), data.data(), data.size());
  // ZSTD_decompress reports an error when the content would overflow the buffer, but not when it
  // falls short, so the count is compared too.
  if (ZSTD_isError(made) || made != size) {
    content.clear();
  }
  return content;
}

}  // namespace

std::vector<unsigned char> read_entry_content(const fs::path& archive,
                                              const launcher::IndexEntry& line) {
  // The size is tested first, so that the sum is only formed from a bounded value. A line of size
  // 0 may still have 1048576 stored bytes; one more is refused.
  if (line.size > launcher::kPatchContentMaxBytes ||
      line.compressed > line.size + kMostStoredOverhead) {
    refuse(archive, line, "it is too large to patch");
  }
  const std::vector<unsigned char> data = stored_bytes(archive, line);
  const auto size = static_cast<std::size_t>(line.size);
  std::vector<unsigned char> content;
  if (line.method == zip::kMethodStored) {
    content = data;
  } else if (line.method == zip::kMethodDeflated) {
    content = inflated(data, size);
  } else if (line.method == zip::kMethodZstandard) {
    content = unframed(data, size);
  } else {
    refuse(archive, line, "its method " + std::to_string(line.method) + " is unknown");
  }
  launcher::FileHasher hasher;
  hasher.update(content.data(), content.size());
  const launcher::FileDigest digest = hasher.finish();
  if (digest.size != line.size || digest.hash != line.hash) {
    refuse(archive, line, "its bytes do not unpack to what the index says");
  }
  return content;
}

}  // namespace publish
