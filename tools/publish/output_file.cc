/*
 * Gathers appended bytes in memory and hands them on in blocks with positioned writes. The file's
 * content is the `written_` bytes already handed over followed by the buffer, and the next flush
 * lands at `written_`. Going back therefore starts with a flush, so that the bytes to replace or
 * cut are in the file and not still in memory.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "publish_error.h"

namespace publish {
namespace {

constexpr std::size_t kBufferSize = 1024 * 1024;

// Writes all of `size` bytes at `offset`, across short writes and signals.
bool write_all_at(int descriptor, const unsigned char* data, std::size_t size,
                  std::uint64_t offset) {
  while (size > 0) {
    const ssize_t done = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) {
      continue;
    }
    // A write of zero bytes counts as failure too, or the loop could turn for ever.
    if (done <= 0) {
      return false;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
    offset += static_cast<std::uint64_t>(done);
  }
  return true;
}

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& file) : file_(file) {
  descriptor_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    fail("cannot be created");
  }
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

void OutputFile::append(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const std::size_t room = kBufferSize - buffer_.size();
    // With 1,048,570 bytes buffered, an append of 10 takes 6, flushes, and leaves 4 in the emptied
    // buffer.
    const std::size_t taken = size < room ? size : room;
    buffer_.insert(buffer_.end(), bytes, bytes + taken);
    bytes += taken;
    size -= taken;
    if (buffer_.size() == kBufferSize) {
      flush();
    }
  }
}

void OutputFile::overwrite(std::uint64_t offset, const std::string& bytes) {
  if (offset + bytes.size() > position()) {
    throw PublishError(file_.string() + " cannot take bytes past its end.");
  }
  flush();
  if (!write_all_at(descriptor_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    offset)) {
    fail("cannot be written");
  }
}

void OutputFile::truncate(std::uint64_t length) {
  if (length > position()) {
    throw PublishError(file_.string() + " cannot be cut to more than its length.");
  }
  flush();
  if (::ftruncate(descriptor_, static_cast<off_t>(length)) != 0) {
    fail("cannot be cut back");
  }
  // The next flush writes at `written_`, so this is what makes appending go on at the cut.
  written_ = length;
}

void OutputFile::close() {
  flush();
  const int descriptor = descriptor_;
  // Given up before the call, so the destructor does not close the same number again when fail()
  // throws.
  descriptor_ = -1;
  if (::close(descriptor) != 0) {
    fail("cannot be completed");
  }
}

void OutputFile::flush() {
  if (buffer_.empty()) {
    return;
  }
  if (descriptor_ < 0 || !write_all_at(descriptor_, buffer_.data(), buffer_.size(), written_)) {
    fail("cannot be written");
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void OutputFile::fail(const std::string& what) const {
  // Saved first, since building the message may change errno.
  const int cause = errno;
  throw PublishError(file_.string() + " " + what + ": " + std::strerror(cause) + ".");
}

}  // namespace publish
