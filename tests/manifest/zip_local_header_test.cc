// The local header parser that the launcher and the publishing tool share:
// every fixed field where APPNOTE puts it, sizes widened from a zip64 extra
// field only where their 32-bit fields say so, and malformed extra fields
// told apart.
#include "zip_local_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zip_fields.h"

namespace manifest_test {
namespace {

using launcher::ZipHeaderRest;
using launcher::ZipLocalHeader;
using test_support::set_le16;
using test_support::set_le32;

std::string field(std::uint16_t id, const std::string& data) {
  std::string bytes(4, '\0');
  set_le16(bytes, 0, id);
  set_le16(bytes, 2, static_cast<std::uint16_t>(data.size()));
  return bytes + data;
}

std::string u64(std::uint64_t value) {
  std::string bytes(8, '\0');
  set_le32(bytes, 0, static_cast<std::uint32_t>(value));
  set_le32(bytes, 4, static_cast<std::uint32_t>(value >> 32));
  return bytes;
}

// A local header of `name` with the given 32-bit sizes and extra fields.
std::string header(const std::string& name, std::uint32_t compressed, std::uint32_t size,
                   const std::string& extras) {
  std::string bytes(launcher::kZipLocalHeaderBytes, '\0');
  set_le32(bytes, 0, launcher::kZipLocalHeaderSignature);
  set_le16(bytes, 4, 45);
  set_le16(bytes, 6, 0x0808);
  set_le16(bytes, 8, 8);
  set_le32(bytes, 14, 0xdeadbeef);
  set_le32(bytes, 18, compressed);
  set_le32(bytes, 22, size);
  set_le16(bytes, 26, static_cast<std::uint16_t>(name.size()));
  set_le16(bytes, 28, static_cast<std::uint16_t>(extras.size()));
  return bytes + name + extras;
}

const unsigned char* at(const std::string& bytes, std::size_t offset = 0) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

TEST(ZipLocalHeaderTest, FixedFieldsAreReadWhereTheFormatPutsThem) {
  const std::string bytes = header("a/b.txt", 17, 42, "");
  ZipLocalHeader parsed;
  launcher::parse_local_header_fixed(at(bytes), parsed);
  EXPECT_TRUE(parsed.has_signature());
  EXPECT_EQ(parsed.version_needed, 45);
  EXPECT_EQ(parsed.flags, 0x0808);
  EXPECT_TRUE(parsed.has_data_descriptor());
  EXPECT_FALSE(parsed.asks_for_encryption());
  EXPECT_EQ(parsed.method, 8);
  EXPECT_EQ(parsed.crc32, 0xdeadbeefu);
  EXPECT_EQ(parsed.compressed, 17u);
  EXPECT_EQ(parsed.size, 42u);
  EXPECT_EQ(parsed.bytes_before_data(), 30u + 7u);
  ASSERT_EQ(launcher::parse_local_header_rest(at(bytes, 30), parsed), ZipHeaderRest::kSound);
  EXPECT_EQ(parsed.name, "a/b.txt");
  EXPECT_FALSE(parsed.zip64);
}

struct RestCase {
  const char* name;
  std::uint32_t compressed;  // the 32-bit fields
  std::uint32_t size;
  std::string extras;
  ZipHeaderRest rest;
  std::uint64_t wide_compressed;
  std::uint64_t wide_size;
};

void PrintTo(const RestCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr std::uint32_t kMarker = launcher::kZipSize64Marker;
constexpr std::uint64_t kLarge = 0x123456789ull;

std::vector<RestCase> rest_cases() {
  return {
      {"both_sizes_widened_size_first", kMarker, kMarker,
       field(0x0001, u64(kLarge) + u64(kLarge + 1)), ZipHeaderRest::kSound, kLarge + 1, kLarge},
      {"only_the_marked_size_widened", 5, kMarker, field(0x0001, u64(kLarge)),
       ZipHeaderRest::kSound, 5, kLarge},
      {"only_the_marked_compressed_size_widened", kMarker, 5, field(0x0001, u64(kLarge)),
       ZipHeaderRest::kSound, kLarge, 5},
      {"another_field_before_zip64_is_passed_over", kMarker, kMarker,
       field(0x5455, "\x01\x02\x03\x04\x05") + field(0x0001, u64(7) + u64(9)),
       ZipHeaderRest::kSound, 9, 7},
      {"zip64_field_without_markers_changes_nothing", 3, 4, field(0x0001, u64(kLarge)),
       ZipHeaderRest::kSound, 3, 4},
      {"zip64_field_too_short_for_a_marked_size", kMarker, kMarker, field(0x0001, u64(kLarge)),
       ZipHeaderRest::kZip64FieldShort, 0, 0},
      {"field_longer_than_the_extras", 3, 4, field(0x5455, "abc").substr(0, 6),
       ZipHeaderRest::kExtraFieldsOverrun, 0, 0},
      {"trailing_bytes_too_few_for_a_field_header", 3, 4, field(0x5455, "ab") + "xy",
       ZipHeaderRest::kExtraFieldsOverrun, 0, 0},
  };
}

class ZipLocalHeaderRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(ZipLocalHeaderRestTest, ExtraFieldsAreReadAsTheFormatSays) {
  const RestCase& c = GetParam();
  const std::string bytes = header("x", c.compressed, c.size, c.extras);
  ZipLocalHeader parsed;
  launcher::parse_local_header_fixed(at(bytes), parsed);
  ASSERT_EQ(parsed.variable_bytes(), 1 + c.extras.size());
  ASSERT_EQ(launcher::parse_local_header_rest(at(bytes, 30), parsed), c.rest);
  EXPECT_EQ(parsed.name, "x");
  if (c.rest != ZipHeaderRest::kSound)
    return;
  EXPECT_EQ(parsed.compressed, c.wide_compressed);
  EXPECT_EQ(parsed.size, c.wide_size);
  EXPECT_EQ(parsed.zip64, c.wide_compressed != c.compressed || c.wide_size != c.size);
}

INSTANTIATE_TEST_SUITE_P(Extras, ZipLocalHeaderRestTest, ::testing::ValuesIn(rest_cases()),
                         [](const ::testing::TestParamInfo<RestCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace manifest_test
