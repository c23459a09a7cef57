/*
 * Copies a file to a partial name beside the destination and renames it into place only once the
 * copy and the close have succeeded, so a failed copy leaves the destination's content alone.
 */
#include "copy_file.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "constants.h"

namespace launcher {

namespace {

struct FileClose {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

constexpr std::size_t kCopyBlockSize = 1 << 20;

bool copy_stream(std::FILE* from, std::FILE* to) {
  std::vector<char> block(kCopyBlockSize);
  for (;;) {
    std::size_t got = std::fread(block.data(), 1, block.size(), from);
    if (got > 0 && std::fwrite(block.data(), 1, got, to) != got)
      return false;
    // A short block means end of file or a read error, which ferror tells apart; a file of exactly
    // 1 MiB ends on a second read of 0 bytes.
    if (got < block.size())
      return std::ferror(from) == 0;
  }
}

// Closing is where buffered data reaches the disk, so its result counts.
bool close_checked(File file) {
  return std::fclose(file.release()) == 0;
}

}  // namespace

bool copy_file_into_place(const std::filesystem::path& source,
                          const std::filesystem::path& destination) {
  const std::string partial = destination.string() + kGameDataPartialSuffix;
  File from(std::fopen(source.string().c_str(), "rb"));
  if (!from)
    return false;
  File to(std::fopen(partial.c_str(), "wb"));
  if (!to)
    return false;
  bool copied = copy_stream(from.get(), to.get());
  // The close stands left of && so that it runs after a failed copy too, before the rename or
  // removal.
  copied = close_checked(std::move(to)) && copied;
  if (copied && std::rename(partial.c_str(), destination.string().c_str()) == 0)
    return true;
  std::remove(partial.c_str());
  return false;
}

}  // namespace launcher
