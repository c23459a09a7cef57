/*
 * File helpers over C streams and std::filesystem, and a checked program start. The queries report
 * failure as false or -1; read_file and run_process build on them and stop through PANIC()
 * instead.
 */
#include "util/utils.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "util/file_stream.h"

using util::FileBuffer;
using util::FileStream;

bool file_exists(const char* path) {
  std::error_code error;
  // fopen opens a folder for reading on POSIX; a folder is not a file here.
  if (std::filesystem::is_directory(path, error))
    return false;
  // A file that exists but cannot be opened for reading also counts as missing.
  return FileStream(std::fopen(path, "r")) != nullptr;
}

std::int64_t file_size(const char* path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error)
    return -1;
  return static_cast<std::int64_t>(size);
}

FileBuffer read_file(const char* path) {
  const std::int64_t size = file_size(path);
  FileStream file(size < 0 ? nullptr : std::fopen(path, "rb"));
  if (!file) {
    std::fprintf(stderr, "ERROR: File %s does not exist\n", path);
    PANIC();
  }
  // One byte more for the closing NUL: an empty file gives a one-byte buffer holding "".
  FileBuffer buffer(static_cast<char*>(std::malloc(static_cast<std::size_t>(size) + 1)));
  if (!buffer)
    PANIC();
  buffer.get()[0] = '\0';
  const std::size_t wanted = static_cast<std::size_t>(size);
  // A file that shrank since it was measured stops here.
  if (std::fread(buffer.get(), 1, wanted, file.get()) != wanted)
    PANIC();
  buffer.get()[wanted] = '\0';
  return buffer;
}

void replace_char(char* buffer, char from, char to) {
  if (from == '\0')
    return;
  // With `to` as NUL the scan still reaches the original end, as p advances before the next test.
  for (char* p = buffer; *p != '\0'; ++p) {
    if (*p == from)
      *p = to;
  }
}

void run_process(const char* program, const char* arguments) {
  if (!file_exists(program)) {
    std::fprintf(stderr, "ERROR: %s does not exist.\n", program);
    PANIC();
  }
  platform::run_and_wait(program, arguments);
}
