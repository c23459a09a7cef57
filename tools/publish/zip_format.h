// The numbers of the zip format that the publishing tool writes and reads
// back, named once.
//
// Contract: the values are those of PKWARE's APPNOTE (version 6.3); nothing
// here depends on the machine. What the launcher reads too is named once, in
// zip_local_header.h, and only taken here. kMax32 is the largest size or offset that a
// 32-bit field carries itself: anything above it goes into a zip64 extra
// field, and the 32-bit field holds kZip64Marker.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_FORMAT_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_FORMAT_H_

#include <cstdint>

#include "zip_local_header.h"

namespace publish::zip {

constexpr std::uint32_t kLocalHeaderSignature = launcher::kZipLocalHeaderSignature;
constexpr std::uint32_t kCentralHeaderSignature = launcher::kZipCentralHeaderSignature;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;

constexpr std::uint32_t kLocalHeaderSize = launcher::kZipLocalHeaderBytes;
constexpr std::uint32_t kCentralHeaderSize = 46;
constexpr std::uint32_t kEndSize = 22;
constexpr std::uint32_t kZip64EndSize = 56;
constexpr std::uint32_t kZip64LocatorSize = 20;

constexpr std::uint64_t kMax32 = 0xFFFFFFFE;
constexpr std::uint32_t kZip64Marker = launcher::kZipSize64Marker;
constexpr std::uint16_t kCountMarker = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = launcher::kZipFlagEncrypted;
constexpr std::uint16_t kFlagDataDescriptor = launcher::kZipFlagDataDescriptor;
constexpr std::uint16_t kFlagUtf8Names = 1u << 11;

constexpr std::uint16_t kMethodStored = launcher::kZipMethodStored;
constexpr std::uint16_t kMethodDeflated = launcher::kZipMethodDeflated;
constexpr std::uint16_t kMethodZstandard = launcher::kZipMethodZstandard;

constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;
// The high byte of "version made by": the host whose attributes the
// external attributes field holds; 3 is Unix, whose mode sits in its
// upper 16 bits.
constexpr unsigned kHostUnix = 3;
constexpr std::uint32_t kDosFolderAttribute = 0x10;

constexpr std::uint16_t kZip64ExtraId = launcher::kZip64ExtraFieldId;
constexpr std::uint16_t kTimestampExtraId = launcher::kZipTimestampExtraFieldId;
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
