// The file hash: BLAKE3-256 as BLAKE3's published test vectors give it, the
// same in any number of pieces, and from a whole file.
#include "file_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace {

// 1000 times the bytes 0 to 255.
std::string counting_bytes() {
  // The result is 256,000 bytes long, which 128 divides evenly. Pieces of 127 leave a last one of
  // 95 bytes, and pieces of 65536 leave one of 59392.
  std::string bytes;
  for (int round = 0; round < 1000; ++round) {
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  }
  return bytes;
}

// Gives the reference digest that the piecewise results are held to: a fresh hasher, a single
// update, then finish. With an empty string the update has length 0.
launcher::FileDigest hash_in_one_piece(const std::string& bytes) {
  launcher::FileHasher hasher;
  hasher.update(bytes.data(), bytes.size());
  return hasher.finish();
}

// BLAKE3's official test vectors: the input of a given length is the bytes
// 0, 1, ..., 250 repeated, and the digest is the first 32 bytes of the
// output. The lengths sit on both sides of the 1024-byte chunk and of the
// points where the chunk tree grows a level.
std::string vector_input(std::size_t length) {
  std::string bytes(length, '\0');
  // As 251 does not divide 1024, consecutive chunks hold different bytes: the second chunk starts
  // with 1024 % 251 = 20, not 0. Chunks taken in the wrong order would therefore change the
  // digest.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// `length` is passed to vector_input to build the input. `hex` must be in lower case, because it
// is compared as text with what file_hash_hex returns.
struct Vector {
  std::size_t length;
  const char* hex;
};

// The digest of no input at all, used for the zero-length vector and again for the empty file in
// HashesWholeFiles.
constexpr const char* kEmptyDigest =
    "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

const Vector kVectors[] = {
    {0, kEmptyDigest},
    {1, "2d3adedff11b61f14c886e35afa036736dcd87a74d27b5c1510225d0f592e213"},
    {1023, "10108970eeda3eb932baac1428c7a2163b0e924c9a9e25b35bba72b28f70bd11"},
    {1024, "42214739f095a406f3fc83deb889744ac00df831c10daa55189b5d121c855af7"},
    {1025, "d00278ae47eb27b34faecf67b4fe263f82d5412916c1ffd97c8cb7fb814b8444"},
    {2048, "e776b6028c7cd22a4d0ba182a8bf62205d2ef576467e838ed6f2529b85fba24a"},
    {2049, "5f4d72f40d7a5f82b15ca2b2e44b1de3c2ef86c426c95c1af0b6879522563030"},
    {3072, "b98cb0ff3623be03326b373de6b9095218513e64f1ee2edd2525c7ad1e5cffd2"},
    {3073, "7124b49501012f81cc7f11ca069ec9226cecb8a2c850cfe644e327d22d3e1cd3"},
    {8192, "aae792484c8efe4f19e2ca7d371d8c467ffb10748d8a5a1ae579948f718a2a63"},
    {102400, "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085"},
};

TEST(FileHash, MatchesTheOfficialVectorsWholeAndInPieces) {
  for (const Vector& vector : kVectors) {
    const std::string bytes = vector_input(vector.length);
    const launcher::FileDigest whole = hash_in_one_piece(bytes);
    EXPECT_EQ(launcher::file_hash_hex(whole.hash), vector.hex) << vector.length << " bytes";
    EXPECT_EQ(whole.size, bytes.size());
    // Pieces that end inside a 64-byte block, on one, and on and around a
    // 1024-byte chunk's end.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64},
                                    std::size_t{1000}, std::size_t{1024}, std::size_t{1025}}) {
      // A new hasher for each piece size keeps these results independent of what finish leaves
      // behind; reuse is tested in PiecesGiveTheSameDigest.
      launcher::FileHasher hasher;
      // The last piece is cut to what remains: 1025 bytes in pieces of 1000 go in as 1000 and 25.
      // For length 0 the loop body never runs, so finish is called on a hasher that was given
      // nothing.
      for (std::size_t at = 0; at < bytes.size(); at += piece) {
        hasher.update(bytes.data() + at, std::min(piece, bytes.size() - at));
      }
      EXPECT_EQ(launcher::file_hash_hex(hasher.finish().hash), vector.hex)
          << vector.length << " bytes in pieces of " << piece;
    }
  }
}

TEST(FileHash, MatchesTheDigestOfAShortText) {
  EXPECT_EQ(launcher::file_hash_hex(hash_in_one_piece("abc").hash),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

TEST(FileHash, PiecesGiveTheSameDigest) {
  const std::string bytes = counting_bytes();
  const launcher::FileDigest whole = hash_in_one_piece(bytes);
  // Declared outside the loop on purpose: all piece sizes share this hasher, so each round after
  // the first gives the right digest only if the previous finish cleared the state.
  launcher::FileHasher hasher;
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{127}, std::size_t{128}, std::size_t{65536}, bytes.size()}) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      hasher.update(bytes.data() + at, std::min(piece, bytes.size() - at));
      EXPECT_LE(hasher.size(), bytes.size());
    }
    // An update of zero bytes after the last piece must change neither the digest nor the size.
    hasher.update(bytes.data(), 0);
    const launcher::FileDigest digest = hasher.finish();
    EXPECT_EQ(digest.hash, whole.hash) << "pieces of " << piece;
    EXPECT_EQ(digest.size, bytes.size());
    EXPECT_EQ(hasher.size(), 0u) << "finish starts afresh";
  }
}

TEST(FileHash, HashesWholeFiles) {
  test_support::TempDir folder;
  // More than one read chunk of hash_file.
  const std::string bytes = vector_input(102400);
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // hash_file opens it. Binary mode matters because the input contains byte 10, which text mode
  // would expand on Windows.
  std::ofstream(folder.path() / "data.bin", std::ios::binary) << bytes;
  std::ofstream(folder.path() / "empty.bin", std::ios::binary);

  const auto digest = launcher::hash_file(folder.path() / "data.bin");
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->size, bytes.size());
  EXPECT_EQ(launcher::file_hash_hex(digest->hash),
            "bc3e3d41a1146b069abffad3c0d44860cf664390afce4d9661f7902e7943e085");

  // An empty file is a success with size 0, unlike the missing file and the folder below, which
  // give no digest.
  const auto empty = launcher::hash_file(folder.path() / "empty.bin");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_EQ(launcher::file_hash_hex(empty->hash), kEmptyDigest);

  EXPECT_FALSE(launcher::hash_file(folder.path() / "missing.bin"));
  EXPECT_FALSE(launcher::hash_file(folder.path())) << "a folder is no file";
}

TEST(FileHash, HexIsExactlySixtyFourLowerCaseDigits) {
  const launcher::FileHash hash = hash_in_one_piece("abc").hash;
  const std::string hex = launcher::file_hash_hex(hash);
  EXPECT_EQ(launcher::parse_file_hash(hex), hash);
  // The digest of "abc" contains letters, so its upper-case form really is a different text.
  std::string upper = hex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Each text breaks one rule: upper case, 63 digits, 65 digits, a non-hex letter in last place, a
  // space among 64 characters, which a lenient number parser could skip, and no text at all.
  for (const std::string& refused : {upper, hex.substr(1), hex + "0", hex.substr(0, 63) + "g",
                                     hex.substr(0, 62) + " 0", std::string()}) {
    EXPECT_FALSE(launcher::parse_file_hash(refused)) << refused;
  }
}

}  // namespace
