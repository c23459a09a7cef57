#include "platform/followed_file.h"

#include <windows.h>

#include "platform/win32_text.h"

namespace platform {

namespace {

HANDLE handle_of(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// Sharing writing and deletion lets the downloading handle go on appending,
// and rename the finished file into place, while this one reads.
FollowedFile::FollowedFile(const char* path)
    : handle_(reinterpret_cast<std::intptr_t>(CreateFileW(
          wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))) {}

FollowedFile::~FollowedFile() {
  if (is_open())
    CloseHandle(handle_of(handle_));
}

bool FollowedFile::is_open() const {
  return handle_of(handle_) != INVALID_HANDLE_VALUE && handle_ != 0;
}

long long FollowedFile::read_at(std::uint64_t offset, void* data, std::size_t size) {
  if (!is_open())
    return -1;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  const DWORD want = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
  DWORD got = 0;
  if (ReadFile(handle_of(handle_), data, want, &got, &at))
    return got;
  // Reading at or past the end is not an error for the caller: it waits.
  return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
}

}  // namespace platform
