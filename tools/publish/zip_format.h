// The numbers of the zip format that the publishing tool writes and reads
// back, named once.
//
// Contract: the values are those of PKWARE's APPNOTE (version 6.3); nothing
// here depends on the machine. kMax32 is the largest size or offset that a
// 32-bit field carries itself: anything above it goes into a zip64 extra
// field, and the 32-bit field holds kZip64Marker.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_FORMAT_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_FORMAT_H_

#include <cstdint>

namespace publish::zip {

constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr std::uint32_t kLocalHeaderSize = 30;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kZip64EndSize = 56;
constexpr std::uint32_t kZip64LocatorSize = 20;

constexpr std::uint64_t kMax32 = 0xFFFFFFFE;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
constexpr std::uint16_t kCountMarker = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 1u << 0;
constexpr std::uint16_t kFlagDataDescriptor = 1u << 3;
constexpr std::uint16_t kFlagUtf8Names = 1u << 11;

constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// The high byte of "version made by": the host whose attributes the
// external attributes field holds; 3 is Unix, whose mode sits in its
// upper 16 bits.
constexpr unsigned kHostUnix = 3;
constexpr std::uint32_t kDosFolderAttribute = 0x10;

constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kTimestampExtraId = 0x5455;
constexpr std::uint16_t kUnixOwnerExtraId = 0x7875;

constexpr unsigned kFolderType = 0040000;
constexpr unsigned kFileType = 0100000;
constexpr unsigned kLinkType = 0120000;
constexpr unsigned kTypeMask = 0170000;
constexpr unsigned kPermissionMask = 07777;
// A folder's mode in the archive: the package index keeps none for folders
// (package_index.h), so every folder gets this one.
constexpr unsigned kFolderPermissions = 0755;

}  // namespace publish::zip

#endif  // BRINDEL_TOOLS_PUBLISH_ZIP_FORMAT_H_
