/*
 * Reads an index in 64 KiB blocks and leaves judging the text to parse_package_index.
 */
#include "index_file.h"

#include <fstream>
#include <string>

namespace launcher {

PackageIndexParse read_package_index_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::string text;
  char block[64 * 1024];
  while (file && text.size() <= kPackageIndexMaxBytes) {
    file.read(block, sizeof block);
    text.append(block, static_cast<std::size_t>(file.gcount()));
  }
  // A text cut short by a read error must not pass for a whole one.
  if (file.bad())
    text.clear();
  return parse_package_index(text);
}

}  // namespace launcher
