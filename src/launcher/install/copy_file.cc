#include "copy_file.h"

#include <cstdio>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "fixed_names.h"
#include "util/file_stream.h"

namespace launcher {

namespace {

constexpr std::size_t kCopyBlockSize = 1 << 20;

bool copy_stream(std::FILE* from, std::FILE* to) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), from);
    if (got > 0 && std::fwrite(block.data(), 1, got, to) != got)
      return false;
    if (got < block.size())
      return std::ferror(from) == 0;
  }
}

// std::filesystem::rename replaces an existing destination on every platform,
// which std::rename does not do on Windows.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code failure;
  std::filesystem::rename(from, to, failure);
  return !failure;
}

}  // namespace

bool copy_file_into_place(const std::filesystem::path& source,
                          const std::filesystem::path& destination) {
  std::filesystem::path partial = destination;
  partial += kPartialSuffix;
  util::FileStream from(std::fopen(source.string().c_str(), "rb"));
  if (!from)
    return false;
  util::FileStream to(std::fopen(partial.string().c_str(), "wb"));
  if (!to)
    return false;
  bool copied = copy_stream(from.get(), to.get());
  // Closing is where buffered data reaches the disk, so its result counts.
  copied = util::close_checked(std::move(to)) && copied;
  if (copied && rename_over(partial, destination))
    return true;
  std::error_code ignored;
  std::filesystem::remove(partial, ignored);
  return false;
}

}  // namespace launcher
