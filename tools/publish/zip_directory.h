// Reads what a zip archive says about its entries, from its own records and
// without libarchive: the end records, the central directory and, at each
// entry's offset, its local header.
//
// Contract: read_zip_directory returns the entries in the archive's order
// (rising local header offsets), each with what its records declare: the
// name, the local header offset, method, CRC-32, compressed and unpacked
// sizes (zip64 extra fields resolved), whether it uses a data descriptor
// (flag bit 3), and its Unix mode when the central directory keeps one. A
// local header must start with its signature at the offset and agree with
// the central directory on the name and method and, without a data
// descriptor, on the CRC-32 and both sizes (with one, these come from the
// central directory). Anything else, an encrypted entry, a method other than
// stored, deflated or Zstandard, or an archive that cannot be read, throws PublishError
// naming the archive and, where there is one, the entry.
#ifndef BRINDEL_TOOLS_PUBLISH_ZIP_DIRECTORY_H_
#define BRINDEL_TOOLS_PUBLISH_ZIP_DIRECTORY_H_

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace publish {

struct ZipDirectoryEntry {
  std::string name;
  std::uint64_t offset = 0;
  unsigned method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed = 0;
  std::uint64_t size = 0;
  bool data_descriptor = false;
  // File type and permission bits, when the archive was made on Unix.
  std::optional<unsigned> unix_mode;
};

std::vector<ZipDirectoryEntry> read_zip_directory(const std::filesystem::path& archive);

}  // namespace publish

#endif  // BRINDEL_TOOLS_PUBLISH_ZIP_DIRECTORY_H_
