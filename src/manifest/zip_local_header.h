// The local header that starts every entry of a zip archive, read the one
// way that the launcher (which holds a package's entries to its index) and
// the publishing tool (which describes an archive in an index) share.
//
// Contract: parse_local_header_fixed() reads the kZipLocalHeaderBytes fixed
// bytes at `bytes` into the header, all of them, whatever they hold: the
// caller judges them (has_signature() first). parse_local_header_rest() then
// takes the name and extra fields that follow them (variable_bytes() bytes at
// `bytes`): it sets `name`, and widens the sizes from the first zip64 extra
// field where their 32-bit fields hold kZipSize64Marker (the uncompressed
// size first, then the compressed one, as APPNOTE 4.5.3 orders them). It
// gives kSound, or what is malformed: extra fields that run past their end,
// or a zip64 field too short for a size it must carry. It also reads the
// modification time from the extended timestamp field (0x5455), where one
// carries it; the DOS time and date of the fixed bytes are kept as they are. The values are those
// of PKWARE's APPNOTE (version 6.3). Pure functions over the bytes; nothing
// here reads a file or throws.
#ifndef BRINDEL_MANIFEST_ZIP_LOCAL_HEADER_H_
#define BRINDEL_MANIFEST_ZIP_LOCAL_HEADER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace launcher {

constexpr std::uint32_t kZipLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kZipCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kZipDataDescriptorSignature = 0x08074b50;
constexpr std::size_t kZipLocalHeaderBytes = 30;
constexpr std::uint32_t kZipSize64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kZip64ExtraFieldId = 0x0001;
constexpr std::uint16_t kZipTimestampExtraFieldId = 0x5455;

// The compression methods a package's entries are stored with: as they are,
// as one raw deflate stream, or as one Zstandard frame.
constexpr std::uint16_t kZipMethodStored = 0;
constexpr std::uint16_t kZipMethodDeflated = 8;
constexpr std::uint16_t kZipMethodZstandard = 93;

// General purpose flags.
constexpr std::uint16_t kZipFlagEncrypted = 1u << 0;
constexpr std::uint16_t kZipFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kZipFlagStrongEncryption = 1u << 6;
constexpr std::uint16_t kZipFlagMaskedHeader = 1u << 13;

struct ZipLocalHeader {
  std::uint32_t signature = 0;
  std::uint16_t version_needed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t crc32 = 0;
  // Widened from the zip64 extra field where it carries them.
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  std::uint16_t name_bytes = 0;
  std::uint16_t extra_bytes = 0;
  std::string name;
  bool zip64 = false;  // a zip64 extra field widened a size
  // Seconds since 1970, UTC, from the extended timestamp field.
  std::optional<std::int64_t> modified;

  bool has_signature() const { return signature == kZipLocalHeaderSignature; }
  bool has_data_descriptor() const { return (flags & kZipFlagDataDescriptor) != 0; }
  // Any of the flags by which the data, or the header itself, is encrypted.
  bool asks_for_encryption() const {
    return (flags & (kZipFlagEncrypted | kZipFlagStrongEncryption | kZipFlagMaskedHeader)) != 0;
  }
  std::size_t variable_bytes() const { return std::size_t{name_bytes} + extra_bytes; }
  // From the header's first byte to its data's.
  std::uint64_t bytes_before_data() const { return kZipLocalHeaderBytes + variable_bytes(); }
};

enum class ZipHeaderRest { kSound, kExtraFieldsOverrun, kZip64FieldShort };

void parse_local_header_fixed(const unsigned char* bytes, ZipLocalHeader& header);
ZipHeaderRest parse_local_header_rest(const unsigned char* bytes, ZipLocalHeader& header);

}  // namespace launcher

#endif  // BRINDEL_MANIFEST_ZIP_LOCAL_HEADER_H_
