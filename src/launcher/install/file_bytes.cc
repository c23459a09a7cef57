/*
 * Maps archive offsets to file positions by subtracting first_. The size taken once in the
 * constructor bounds each request, and read() asks wait_for() about its end before it touches the
 * file.
 */
#include "file_bytes.h"

#include <filesystem>
#include <system_error>

namespace launcher {

FileBytes::FileBytes(const char* path, std::uint64_t first) : file_(path), first_(first) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  opened_ = file_.is_open() && !error;
  if (opened_)
    size_ = static_cast<std::uint64_t>(size);
}

ArchiveBytes::Got FileBytes::wait_for(std::uint64_t end, const std::atomic<bool>& stop) {
  if (stop.load(std::memory_order_relaxed))
    return Got::kStopped;
  if (!opened_)
    return Got::kUnreadable;
  return end >= first_ && end - first_ <= size_ ? Got::kThere : Got::kOutside;
}

ArchiveBytes::Got FileBytes::read(std::uint64_t offset, void* data, std::size_t size,
                                  const std::atomic<bool>& stop) {
  // wait_for() sees only the end: with first_ 100 and size_ 50, offset 90 and size 20 end at 110
  // and would pass there.
  if (offset < first_ || offset - first_ > size_)
    return opened_ ? Got::kOutside : Got::kUnreadable;
  const Got there = wait_for(offset + size, stop);
  if (there != Got::kThere)
    return there;
  auto* into = static_cast<char*>(data);
  std::uint64_t at = offset - first_;
  while (size > 0) {
    const long long got = file_.read_at(at, into, size);
    // Zero here means the file ended before the size measured at opening.
    if (got <= 0)
      return Got::kUnreadable;
    into += got;
    at += static_cast<std::uint64_t>(got);
    size -= static_cast<std::size_t>(got);
  }
  return Got::kThere;
}

}  // namespace launcher
