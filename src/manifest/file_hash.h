// The hash that ties a served file to its manifest line: BLAKE3 in its plain
// hash mode with the default 32-byte digest (BLAKE3-256), by the official C
// implementation, which picks the fastest code the processor has. It is
// several times faster than BLAKE2b on one core, and verifying a large
// package is bound by it.
//
// Contract: FileHasher takes the bytes of one file in as many pieces as they
// arrive and gives the same digest as hashing them in one piece; it counts
// them too, so a download can be held to the manifest's size while it runs.
// finish() ends one file: it returns the digest and the hasher starts afresh.
// hash_file() reads a whole file in chunks and returns its size and digest,
// or nothing when the file cannot be opened or read to its end. Hex text is
// the digest's 64 lower-case hex digits; parse_file_hash accepts exactly
// that and nothing else. No function throws.
#ifndef BRINDEL_LAUNCHER_FILE_HASH_H_
#define BRINDEL_LAUNCHER_FILE_HASH_H_

#include <blake3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

constexpr std::size_t kFileHashSize = 32;
using FileHash = std::array<unsigned char, kFileHashSize>;

struct FileDigest {
  std::uint64_t size = 0;
  FileHash hash{};
};

class FileHasher {
 public:
  FileHasher();
  void update(const void* data, std::size_t size);
  // The bytes given since the start or the last finish().
  std::uint64_t size() const { return size_; }
  FileDigest finish();

 private:
  void restart();

  blake3_hasher state_;
  std::uint64_t size_ = 0;
};

std::optional<FileDigest> hash_file(const std::filesystem::path& file);

std::string file_hash_hex(const FileHash& hash);
std::optional<FileHash> parse_file_hash(std::string_view hex);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_FILE_HASH_H_
