#include "file_hash.h"

#include <fstream>
#include <vector>

#include "sodium_ready.h"

namespace launcher {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

bool is_lower_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

}  // namespace

FileHasher::FileHasher() {
  // Picks libsodium's fastest code for this processor; hashing is correct
  // either way.
  sodium_ready();
  restart();
}

void FileHasher::restart() {
  crypto_generichash_init(&state_, nullptr, 0, kFileHashSize);
  size_ = 0;
}

void FileHasher::update(const void* data, std::size_t size) {
  crypto_generichash_update(&state_, static_cast<const unsigned char*>(data), size);
  size_ += size;
}

FileDigest FileHasher::finish() {
  FileDigest digest;
  digest.size = size_;
  crypto_generichash_final(&state_, digest.hash.data(), digest.hash.size());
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
    hasher.update(chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) {
    return std::nullopt;
  }
  return hasher.finish();
}

std::string file_hash_hex(const FileHash& hash) {
  std::string hex(hash.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), hash.data(), hash.size());
  hex.pop_back();
  return hex;
}

std::optional<FileHash> parse_file_hash(std::string_view hex) {
  if (hex.size() != kFileHashSize * 2) {
    return std::nullopt;
  }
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
