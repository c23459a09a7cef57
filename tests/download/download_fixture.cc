#include "download_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace test_support {

std::optional<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_whole(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

int open_descriptor_count() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++count;
  }
  return count;
}

std::string patterned_body(std::size_t size) {
  std::string body(size, '\0');
  for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return body;
}

void DownloadTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "download_test.XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder_ = pattern;
  set_download_timeouts({std::chrono::seconds(5), std::chrono::seconds(5)});
}

void DownloadTest::TearDown() {
  set_download_timeouts({});
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace test_support
