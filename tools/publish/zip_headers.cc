/*
 * Builds zip records by appending little-endian fields to a string, so the order of the put calls
 * is the layout of a record. Both headers gather their extra fields first, because the fixed part
 * states the extras' length before the name and the extras follow it. Comparison with kMax32
 * decides both whether a 32-bit place gets the marker and whether the wide value goes into a zip64
 * field, so the two must keep using the same limit. Nothing is kept between calls: a record
 * depends on its arguments alone.
 */
#include "zip_headers.h"

#include "zip_format.h"

namespace publish::zip {
namespace {

// 2000-01-01 00:00:00 as a DOS date ((year - 1980) << 9 | month << 5 | day)
// and time: kEntryTime's fields, written as they are in every time zone.
constexpr std::uint16_t kDosDate = (20u << 9) | (1u << 5) | 1u;
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint8_t kTimestampHasModification = 1;
constexpr std::uint8_t kUnixOwnerVersion = 1;
constexpr std::uint8_t kUnixOwnerIdSize = 4;
// Gives 0x032D: 3 in the high byte, 45 in the low one.
constexpr std::uint16_t kMadeBy = (kHostUnix << 8) | kVersionZip64;

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04 whatever the machine's own byte
// order.
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
  put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
  put32(out, static_cast<std::uint32_t>(value >> 32));
}

// 0xFFFFFFFE still fits; 0xFFFFFFFF counts as too large, since in this place it would read as the
// marker.
std::uint32_t field32(std::uint64_t value) {
  return value > kMax32 ? kZip64Marker : static_cast<std::uint32_t>(value);
}

// The length written counts the data alone, without the four bytes of id and length before it.
void put_extra(std::string& out, std::uint16_t id, const std::string& data) {
  put16(out, id);
  put16(out, static_cast<std::uint32_t>(data.size()));
  out += data;
}

// The extended timestamp and the owner, the same in both headers.
std::string common_extras() {
  std::string extras;
  std::string timestamp(1, static_cast<char>(kTimestampHasModification));
  put32(timestamp, static_cast<std::uint32_t>(kEntryTime));
  put_extra(extras, kTimestampExtraId, timestamp);
  std::string owner(1, static_cast<char>(kUnixOwnerVersion));
  // Once for the user and once for the group. The data is 1 + 2 * (1 + 4) = 11 bytes, so with the
  // timestamp's 5 and two 4-byte prefixes the common extras take 24 bytes.
  for (int id = 0; id < 2; ++id) {
    owner.push_back(static_cast<char>(kUnixOwnerIdSize));
    put32(owner, 0);
  }
  put_extra(extras, kUnixOwnerExtraId, owner);
  return extras;
}

bool local_needs_zip64(const launcher::IndexEntry& entry) {
  return entry.size > kMax32 || entry.compressed > kMax32;
}

// The offset counts only here, because a local header has no field for it.
bool central_needs_zip64(const launcher::IndexEntry& entry) {
  return local_needs_zip64(entry) || entry.offset > kMax32;
}

// Version needed, flags, method, time, date, CRC-32: the run of fields that
// both headers share.
void put_common_fields(std::string& out, const launcher::IndexEntry& entry) {
  // Uses the central directory's test for both headers, so that they state the same version: a
  // small file starting past kMax32 gets 45 in its local header too, though that header has no
  // zip64 field.
  put16(out, central_needs_zip64(entry) ? kVersionZip64 : kVersionDeflate);
  put16(out, kFlagUtf8Names);
  put16(out, entry.method);
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, entry.crc32);
}

std::uint32_t external_attributes(const launcher::IndexEntry& entry) {
  if (entry.is_folder()) {
    return ((kFolderType | kFolderPermissions) << 16) | kDosFolderAttribute;
  }
  // A mode of 0644 becomes 0100644, which is 0x81A4, and so 0x81A40000. The mask keeps type bits
  // in entry.mode out of the result.
  return (kFileType | (entry.mode & kPermissionMask)) << 16;
}

}  // namespace

std::string local_header(const launcher::IndexEntry& entry) {
  std::string extras;
  // Both sizes go in even if only one is large. Once the size is above kMax32 the field is 4 + 16
  // = 20 bytes, however well the data compresses.
  if (local_needs_zip64(entry)) {
    std::string sizes;
    put64(sizes, entry.size);
    put64(sizes, entry.compressed);
    put_extra(extras, kZip64ExtraId, sizes);
  }
  extras += common_extras();
  std::string out;
  put32(out, kLocalHeaderSignature);
  put_common_fields(out, entry);
  const bool zip64 = local_needs_zip64(entry);
  put32(out, zip64 ? kZip64Marker : static_cast<std::uint32_t>(entry.compressed));
  put32(out, zip64 ? kZip64Marker : static_cast<std::uint32_t>(entry.size));
  put16(out, static_cast<std::uint32_t>(entry.name.size()));
  put16(out, static_cast<std::uint32_t>(extras.size()));
  return out + entry.name + extras;
}

std::string central_header(const launcher::IndexEntry& entry) {
  std::string extras;
  // An entry of 5,000,000,000 bytes that compresses to 1,000,000 and starts at offset 0 gets 8
  // bytes of data here, its size alone.
  if (central_needs_zip64(entry)) {
    std::string wide;
    // Only the fields whose 32-bit place holds the marker, in this order.
    if (entry.size > kMax32)
      put64(wide, entry.size);
    if (entry.compressed > kMax32)
      put64(wide, entry.compressed);
    if (entry.offset > kMax32)
      put64(wide, entry.offset);
    put_extra(extras, kZip64ExtraId, wide);
  }
  extras += common_extras();
  std::string out;
  put32(out, kCentralHeaderSignature);
  put16(out, kMadeBy);
  put_common_fields(out, entry);
  put32(out, field32(entry.compressed));
  put32(out, field32(entry.size));
  put16(out, static_cast<std::uint32_t>(entry.name.size()));
  put16(out, static_cast<std::uint32_t>(extras.size()));
  put16(out, 0);  // comment length
  put16(out, 0);  // disk number
  put16(out, 0);  // internal attributes
  put32(out, external_attributes(entry));
  put32(out, field32(entry.offset));
  return out + entry.name + extras;
}

std::string end_records(std::uint64_t entries, std::uint64_t directory_offset,
                        std::uint64_t directory_size) {
  // A count of exactly 65535 already needs the zip64 record, because it equals the marker.
  const bool zip64 =
      entries >= kCountMarker || directory_offset > kMax32 || directory_size > kMax32;
  std::string out;
  if (zip64) {
    // True only while these records are appended directly after the directory, as
    // ZipWriter::finish() does.
    const std::uint64_t record_offset = directory_offset + directory_size;
    put32(out, kZip64EndSignature);
    put64(out, kZip64EndSize - 12);  // the record's size after this field
    put16(out, kMadeBy);
    put16(out, kVersionZip64);
    put32(out, 0);  // this disk
    put32(out, 0);  // the directory's disk
    put64(out, entries);
    put64(out, entries);
    put64(out, directory_size);
    put64(out, directory_offset);
    put32(out, kZip64LocatorSignature);
    put32(out, 0);  // the zip64 end record's disk
    put64(out, record_offset);
    put32(out, 1);  // disks in all
  }
  const std::uint16_t count =
      entries >= kCountMarker ? kCountMarker : static_cast<std::uint16_t>(entries);
  put32(out, kEndSignature);
  put16(out, 0);  // this disk
  put16(out, 0);  // the directory's disk
  put16(out, count);
  put16(out, count);
  put32(out, field32(directory_size));
  put32(out, field32(directory_offset));
  put16(out, 0);  // comment length
  return out;
}

}  // namespace publish::zip
