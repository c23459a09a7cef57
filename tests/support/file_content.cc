#include "file_content.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

std::optional<std::string> file_content(const std::filesystem::path& path) {
  // An ifstream opens a folder on Linux and fails only at the first read.
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored))
    return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  // A read that fails half-way (a /proc file whose process has just ended)
  // throws out of the stream buffer, past the stream's own error state.
  try {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    return std::nullopt;
  }
}

}  // namespace test_support
