// The file hash: BLAKE2b-256 as other implementations compute it, the same
// in any number of pieces, and from a whole file.
#include "file_hash.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.h"

namespace {

// 1000 times the bytes 0 to 255.
std::string counting_bytes() {
  std::string bytes;
  for (int round = 0; round < 1000; ++round) {
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  }
  return bytes;
}

launcher::FileDigest hash_in_one_piece(const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish();
}

TEST(FileHash, MatchesOtherImplementations) {
  // Digests from Python's hashlib.blake2b(data, digest_size=32).
  const std::pair<std::string, const char*> known[] = {
      {"", "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
      {"abc", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {counting_bytes(), "5d074c3f889bcba3b3a253496ee73cba18832b6d3c67d2b739dc202c78ed2581"},
  };
  for (const auto& [bytes, hex] : known) {
    const launcher::FileDigest digest = hash_in_one_piece(bytes);
    EXPECT_EQ(launcher::file_hash_hex(digest.hash), hex);
    EXPECT_EQ(digest.size, bytes.size());
  }
}

TEST(FileHash, PiecesGiveTheSameDigest) {
  const std::string bytes = counting_bytes();
  const launcher::FileDigest whole = hash_in_one_piece(bytes);
  launcher::FileHasher hasher;
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{65536}, bytes.size()}) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      hasher.update(bytes.data() + at, std::min(piece, bytes.size() - at));
      EXPECT_LE(hasher.size(), bytes.size());
    }
    hasher.update(bytes.data(), 0);
    const launcher::FileDigest digest = hasher.finish();
    EXPECT_EQ(digest.hash, whole.hash) << "pieces of " << piece;
    EXPECT_EQ(digest.size, bytes.size());
    EXPECT_EQ(hasher.size(), 0u) << "finish starts afresh";
  }
}

TEST(FileHash, HashesWholeFiles) {
  test_support::TempDir folder;
  const std::string bytes = counting_bytes() + "tail";
  std::ofstream(folder.path() / "data.bin", std::ios::binary) << bytes;
  std::ofstream(folder.path() / "empty.bin", std::ios::binary);

  const auto digest = launcher::hash_file(folder.path() / "data.bin");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, bytes.size());
  EXPECT_EQ(digest->hash, hash_in_one_piece(bytes).hash);

  const auto empty = launcher::hash_file(folder.path() / "empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(launcher::file_hash_hex(empty->hash),
            "0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");

  EXPECT_FALSE(launcher::hash_file(folder.path() / "missing.bin"));
  EXPECT_FALSE(launcher::hash_file(folder.path())) << "a folder is no file";
}

TEST(FileHash, HexIsExactlySixtyFourLowerCaseDigits) {
  const launcher::FileHash hash = hash_in_one_piece("abc").hash;
  const std::string hex = launcher::file_hash_hex(hash);
  EXPECT_EQ(launcher::parse_file_hash(hex), hash);
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& refused : {upper, hex.substr(1), hex + "0", hex.substr(0, 63) + "g",
                                     hex.substr(0, 62) + " 0", std::string()}) {
    EXPECT_FALSE(launcher::parse_file_hash(refused)) << refused;
  }
}

}  // namespace
