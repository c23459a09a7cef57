// Real zip archives for the launcher's tests, written with libarchive.
//
// Contract: zip_bytes() returns a complete zip archive holding `entries` in
// the given order, with each entry's path exactly as given (nothing is
// normalised, so hostile paths stay hostile; a path beyond ASCII is
// written in UTF-8 and marked so, general-purpose flag bit 11). write_zip() stores the same
// bytes in a file.
#ifndef BRINDEL_TESTS_SUPPORT_ZIP_MAKER_H_
#define BRINDEL_TESTS_SUPPORT_ZIP_MAKER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

struct ZipEntry {
  enum class Kind { kFile, kFolder, kLink } kind = Kind::kFile;
  std::string path;
  std::string data;  // a file's content, or a link's target
  int mode = 0644;
};

inline ZipEntry file_entry(std::string path, std::string data, int mode = 0644) {
  return {ZipEntry::Kind::kFile, std::move(path), std::move(data), mode};
}
inline ZipEntry folder_entry(std::string path) {
  return {ZipEntry::Kind::kFolder, std::move(path), "", 0755};
}
inline ZipEntry link_entry(std::string path, std::string target) {
  return {ZipEntry::Kind::kLink, std::move(path), std::move(target), 0777};
}

std::string zip_bytes(const std::vector<ZipEntry>& entries);

void write_zip(const std::filesystem::path& zip, const std::vector<ZipEntry>& entries);

}  // namespace test_support

#endif  // BRINDEL_TESTS_SUPPORT_ZIP_MAKER_H_
