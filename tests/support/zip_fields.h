// The little-endian fields of a zip archive held in memory, read and
// written in place, for tests that look into the archives zip_maker writes
// or alter them one field at a time.
//
// Contract: `at` is a byte offset into `bytes`, and the field lies within
// it; the functions neither check nor throw.
#ifndef BRINDEL_TESTS_SUPPORT_ZIP_FIELDS_H_
#define BRINDEL_TESTS_SUPPORT_ZIP_FIELDS_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace test_support {

inline std::uint32_t le_field(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

inline std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(le_field(bytes, at, 2));
}

inline std::uint32_t le32(const std::string& bytes, std::size_t at) {
  return le_field(bytes, at, 4);
}

inline void set_le_field(std::string& bytes, std::size_t at, int width, std::uint32_t value) {
  for (int i = 0; i < width; ++i)
    bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline void set_le16(std::string& bytes, std::size_t at, std::uint16_t value) {
  set_le_field(bytes, at, 2, value);
}

inline void set_le32(std::string& bytes, std::size_t at, std::uint32_t value) {
  set_le_field(bytes, at, 4, value);
}

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_ZIP_FIELDS_H_
