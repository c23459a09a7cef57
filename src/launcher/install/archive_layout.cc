/*
 * Holds each line of the package index against the local header at its offset in the archive and
 * describes the first mismatch. The checks build on each other: room for the fixed header, its
 * signature, the name, the method, then room for the data.
 */
#include "archive_layout.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace launcher {

namespace {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderBytes = 30;

std::uint32_t little_endian(const unsigned char* at, std::size_t bytes) {
  std::uint32_t value = 0;
  // Goes from the last byte to the first, so 50 4b 03 04 gives 0x04034b50.
  for (std::size_t i = bytes; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

std::string at_entry(const IndexEntry& line, const std::string& what) {
  return "entry \"" + line.name + "\" at byte " + std::to_string(line.offset) + ": " + what;
}

}  // namespace

std::optional<std::string> layout_fault(const char* archive_path, const PackageIndex& index) {
  // Opened at its end, so that tellg() gives the file's size.
  std::ifstream file(archive_path, std::ios::binary | std::ios::ate);
  if (!file)
    return std::string("the archive cannot be read");
  const auto file_size = static_cast<std::uint64_t>(file.tellg());
  std::array<unsigned char, kLocalHeaderBytes> header{};
  std::string name;
  for (const IndexEntry& line : index.entries) {
    // Subtracting only after the first test keeps the unsigned difference from wrapping: offset 40
    // in a file of 50 bytes leaves 10, too few for a header.
    if (line.offset > file_size || file_size - line.offset < kLocalHeaderBytes)
      return at_entry(line, "the archive ends before it");
    file.seekg(static_cast<std::streamoff>(line.offset));
    file.read(reinterpret_cast<char*>(header.data()), header.size());
    if (!file || little_endian(header.data(), 4) != kLocalHeaderSignature)
      return at_entry(line, "no local header");
    const std::uint32_t method = little_endian(header.data() + 8, 2);
    const std::uint32_t name_bytes = little_endian(header.data() + 26, 2);
    const std::uint32_t extra_bytes = little_endian(header.data() + 28, 2);
    // Sized by the header's own length, so a longer or shorter name also fails the comparison.
    name.assign(name_bytes, '\0');
    file.read(name.data(), static_cast<std::streamsize>(name.size()));
    if (!file || name != line.name)
      return at_entry(line, "the local header names another entry");
    if (method != line.method)
      return at_entry(line, "another compression method");
    // With offset 100, an 8-byte name and no extra field, the data starts at 138.
    const std::uint64_t data_start = line.offset + kLocalHeaderBytes + name_bytes + extra_bytes;
    if (data_start > file_size || file_size - data_start < line.compressed)
      return at_entry(line, "the archive ends within its data");
  }
  return std::nullopt;
}

}  // namespace launcher
