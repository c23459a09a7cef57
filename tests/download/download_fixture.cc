/*
 * Helpers for the download tests: they write whole files, count descriptors, build repeatable
 * bodies and shorten time-outs.
 */
#include "download_fixture.h"

#include <chrono>
#include <fstream>

namespace download_test {

void write_whole(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

int open_descriptor_count() {
  int count = 0;
  // The iterator's own descriptor counts too, so compare counts, not absolutes.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::string patterned_body(std::size_t size) {
  std::string body(size, '\0');
  // The i / 251 term breaks the 256-byte period: byte 0 is 0, byte 256 is 1.
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return body;
}

launcher::RunOptions short_timeouts() {
  launcher::RunOptions options;
  options.timeouts = {std::chrono::seconds(5), std::chrono::seconds(5)};
  return options;
}

}  // namespace download_test
