#include "test_data.h"

#include <random>
#include <sstream>

namespace test_support {

std::string incompressible_bytes(std::size_t size, unsigned seed) {
  // std::mt19937 is fully specified, so the bytes do not depend on the
  // standard library, unlike a distribution's.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support
