// A file read while another handle of the same process still writes it, and
// may rename or remove it.
//
// Contract: a FollowedFile opens `path` for reading only; it is_open() when
// that worked. read_at() reads up to `size` bytes from `offset` without moving
// any shared position and returns how many it read: fewer than asked (0
// included) at the file's current end, -1 on an error. While it is open, the
// writer may go on appending, and may rename the file or remove it; the
// bytes already written stay readable through this handle. (Windows refuses
// a rename or a removal of an open file unless its reader allows them; this
// reader does.) The handle is closed when the object goes.
#ifndef BRINDEL_UTILS_PLATFORM_FOLLOWED_FILE_H_
#define BRINDEL_UTILS_PLATFORM_FOLLOWED_FILE_H_

#include <cstddef>
#include <cstdint>

namespace platform {

class FollowedFile {
 public:
  explicit FollowedFile(const char* path);
  ~FollowedFile();
  FollowedFile(const FollowedFile&) = delete;
  FollowedFile& operator=(const FollowedFile&) = delete;

  bool is_open() const;
  long long read_at(std::uint64_t offset, void* data, std::size_t size);

 private:
  std::intptr_t handle_;  // a descriptor, or a HANDLE on Windows
};

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_FOLLOWED_FILE_H_
