/*
 * Keeps a BLAKE3 state and a byte count in step, and turns digests into hex and back. hash_file()
 * feeds one FileHasher chunk by chunk; finish() reads off both values before it restarts the
 * hasher for the next file.
 */
#include "file_hash.h"

#include <fstream>
#include <vector>

#include <sodium.h>

namespace launcher {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

static_assert(kFileHashSize == BLAKE3_OUT_LEN, "the file hash is BLAKE3's default length");

FileHasher::FileHasher() {
  restart();
}

void FileHasher::restart() {
  blake3_hasher_init(&state_);
  size_ = 0;
}

void FileHasher::update(const void* data, std::size_t size) {
  blake3_hasher_update(&state_, data, size);
  size_ += size;
}

FileDigest FileHasher::finish() {
  FileDigest digest;
  digest.size = size_;
  blake3_hasher_finalize(&state_, digest.hash.data(), digest.hash.size());
  restart();
  return digest;
}

std::optional<FileDigest> hash_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  FileHasher hasher;
  std::vector<char> chunk(kReadChunk);
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The last read usually falls short and fails the stream, yet gcount() still tells how many
    // bytes to hash.
    hasher.update(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  // Reaching the end sets eofbit and failbit, so only badbit marks a read error.
  if (in.bad()) {
    return std::nullopt;
  }
  return hasher.finish();
}

std::string file_hash_hex(const FileHash& hash) {
  // The extra byte takes the terminating zero that libsodium writes.
  std::string hex(hash.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
  hex.pop_back();
  return hex;
}

std::optional<FileHash> parse_file_hash(std::string_view hex) {
  if (hex.size() != kFileHashSize * 2) {
    return std::nullopt;
  }
  // Checked here because sodium_hex2bin also takes upper-case digits.
  for (const char c : hex) {
    if (!is_lower_hex(c)) {
      return std::nullopt;
    }
  }
  FileHash hash{};
  std::size_t length = 0;
  if (sodium_hex2bin(hash.data(), hash.size(), hex.data(), hex.size(), nullptr, &length, nullptr) !=
          0 ||
      length != hash.size()) {
    return std::nullopt;
  }
  return hash;
}

}  // namespace launcher
