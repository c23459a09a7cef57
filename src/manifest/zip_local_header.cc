/*
 * Decodes a zip local header in two steps that share one ZipLocalHeader. The fixed step stores the
 * name and extra lengths, and the second step walks the following bytes by them, so it must run
 * afterwards on the same header. Neither step is given a buffer length: the caller must supply all
 * the bytes those lengths cover.
 */
#include "zip_local_header.h"

namespace launcher {

namespace {

std::uint64_t little_endian(const unsigned char* at, std::size_t bytes) {
  std::uint64_t value = 0;
  // Goes from the last byte down, so 50 4B 03 04 gives 0x04034B50 whatever the host's byte order.
  for (std::size_t i = bytes; i > 0; --i) value = (value << 8) | at[i - 1];
  return value;
}

std::uint16_t u16(const unsigned char* at) {
  return static_cast<std::uint16_t>(little_endian(at, 2));
}

std::uint32_t u32(const unsigned char* at) {
  return static_cast<std::uint32_t>(little_endian(at, 4));
}

// Takes one size out of a zip64 field when its 32-bit field says it is there.
bool widen(std::uint64_t& value, const unsigned char* field, std::size_t length,
           std::size_t& taken) {
  if (value != kZipSize64Marker)
    return true;
  // `taken` is 0, or 8 once 8 bytes were found, so this cannot wrap.
  if (length - taken < 8)
    return false;
  value = little_endian(field + taken, 8);
  taken += 8;
  return true;
}

}  // namespace

void parse_local_header_fixed(const unsigned char* bytes, ZipLocalHeader& header) {
  header.signature = u32(bytes);
  header.version_needed = u16(bytes + 4);
  header.flags = u16(bytes + 6);
  header.method = u16(bytes + 8);
  header.dos_time = u16(bytes + 10);
  header.dos_date = u16(bytes + 12);
  header.crc32 = u32(bytes + 14);
  header.compressed = u32(bytes + 18);
  header.size = u32(bytes + 22);
  header.name_bytes = u16(bytes + 26);
  header.extra_bytes = u16(bytes + 28);
  header.name.clear();
  header.zip64 = false;
  header.modified.reset();
}

ZipHeaderRest parse_local_header_rest(const unsigned char* bytes, ZipLocalHeader& header) {
  header.name.assign(reinterpret_cast<const char*>(bytes), header.name_bytes);
  const unsigned char* extras = bytes + header.name_bytes;
  std::size_t at = 0;
  bool widened = false;  // only the first zip64 field counts
  while (at < header.extra_bytes) {
    // `at` never passes extra_bytes; a tail of 1 to 3 bytes cannot hold an id and a length.
    if (header.extra_bytes - at < 4)
      return ZipHeaderRest::kExtraFieldsOverrun;
    const std::uint16_t id = u16(extras + at);
    const std::size_t length = u16(extras + at + 2);
    at += 4;
    if (header.extra_bytes - at < length)
      return ZipHeaderRest::kExtraFieldsOverrun;
    const unsigned char* field = extras + at;
    // Moved on before the field is examined, so each `continue` below reaches the next field.
    at += length;
    // Its flags first; bit 0: the modification time follows, as a signed
    // 32-bit count of seconds.
    if (id == kZipTimestampExtraFieldId && length >= 5 && (field[0] & 1) != 0) {
      // The signed cast keeps times before 1970: 0xFFFFFFFF becomes -1.
      header.modified = static_cast<std::int32_t>(u32(field + 1));
      continue;
    }
    if (id != kZip64ExtraFieldId || widened)
      continue;
    widened = true;
    std::size_t taken = 0;
    // If only `compressed` holds the marker, its value is at byte 0 of the field, not 8.
    if (!widen(header.size, field, length, taken) ||
        !widen(header.compressed, field, length, taken)) {
      return ZipHeaderRest::kZip64FieldShort;
    }
    header.zip64 = taken > 0;
  }
  return ZipHeaderRest::kSound;
}

}  // namespace launcher
