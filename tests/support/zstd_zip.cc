/*
 * Writes the entries with publish::ZipWriter into a temporary folder and returns the finished
 * archive's bytes. The writer takes file content from disk, so each file's data first goes to a
 * source file there; the folder and all in it vanish on return.
 */
#include "zstd_zip.h"

#include <fstream>
#include <stdexcept>

#include "file_content.h"
#include "temp_dir.h"
#include "zip_writer.h"

namespace test_support {

std::string zstd_zip_bytes(const std::vector<ZipEntry>& entries) {
  const TempDir folder;
  const std::filesystem::path zip = folder.path() / "package.zip";
  {
    publish::ZipWriter writer(zip, publish::Compression::kZstd, 2);
    std::size_t sources = 0;
    for (const ZipEntry& entry : entries) {
      switch (entry.kind) {
        case ZipEntry::Kind::kFolder:
          // Drops the last character unchecked, the "/" of "maps/".
          writer.add_folder(entry.path.substr(0, entry.path.size() - 1));
          break;
        case ZipEntry::Kind::kFile: {
          // Numbered names keep sources apart from each other and from package.zip, whatever the
          // entry's path.
          const std::filesystem::path source = folder.path() / std::to_string(sources++);
          std::ofstream(source, std::ios::binary) << entry.data;
          // 0755 & 0111 is nonzero, so executable; 0644 & 0111 is 0, so plain.
          writer.add_file(entry.path, source, (entry.mode & 0111) != 0);
          break;
        }
        case ZipEntry::Kind::kLink:
          throw std::invalid_argument("no link in an archive of the publishing tool");
      }
    }
    writer.finish();
  }
  return file_content(zip).value();
}

}  // namespace test_support
