#include "platform/file_stamp.h"

#include <windows.h>

namespace platform {

namespace {

class AttributesHandle {
 public:
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link or a junction itself, which
  // its attributes then show; FILE_FLAG_BACKUP_SEMANTICS lets a folder be
  // opened, so that it too is told apart rather than failing as unknown.
  explicit AttributesHandle(const std::filesystem::path& path)
      : handle_(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~AttributesHandle() {
    if (is_open())
      CloseHandle(handle_);
  }
  AttributesHandle(const AttributesHandle&) = delete;
  AttributesHandle& operator=(const AttributesHandle&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

std::int64_t ticks(const LARGE_INTEGER& time) {
  return static_cast<std::int64_t>(time.QuadPart);
}

std::uint64_t id_part(const unsigned char* bytes) {
  std::uint64_t part = 0;
  for (int i = 7; i >= 0; --i) part = part << 8 | bytes[i];
  return part;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
  const AttributesHandle file(path);
  if (!file.is_open())
    return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information;
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandle(file.get(), &information) ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof basic)) {
    return std::nullopt;
  }
  // Any reparse point is refused, a link and a junction as well as a
  // placeholder of a cloud file, whose stamps may move as it is fetched
  // and whose bytes the caller then reads instead.
  const DWORD refused =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
  if ((information.dwFileAttributes & refused) != 0)
    return std::nullopt;
  FileStamp stamp;
  stamp.size =
      static_cast<std::uint64_t>(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
  stamp.modified = ticks(basic.LastWriteTime);
  stamp.changed = ticks(basic.ChangeTime);
  stamp.device = information.dwVolumeSerialNumber;
  stamp.id_low =
      static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
  // ReFS numbers its files with 128 bits, of which the index above is only a
  // part; where the volume gives the whole id, it is taken instead.
  FILE_ID_INFO id;
  if (GetFileInformationByHandleEx(file.get(), FileIdInfo, &id, sizeof id)) {
    stamp.device = id.VolumeSerialNumber;
    stamp.id_low = id_part(id.FileId.Identifier);
    stamp.id_high = id_part(id.FileId.Identifier + 8);
  }
  return stamp;
}

}  // namespace platform
