#include "platform/item_kind.h"

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace platform {

namespace {

// What Windows says of an item: its attributes and, for a reparse point,
// its tag (0 when it could not be read).
struct Look {
  DWORD attributes = 0;
  DWORD tag = 0;
};

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  ~FindHandle() {
    if (is_open())
      FindClose(handle_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;

  bool is_open() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool is_reparse_point(const Look& look) {
  return (look.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Only a listing gives a reparse point's tag without opening the item.
DWORD reparse_tag(const std::filesystem::path& path) {
  WIN32_FIND_DATAW found;
  const FindHandle search(
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0));
  return search.is_open() ? found.dwReserved0 : 0;
}

// A tag that cannot be read counts as a link: taking a link for a folder
// is what must never happen. (Wine shows a POSIX symbolic link to a folder
// as a reparse point without a tag.)
ItemKind kind_of(const Look& look) {
  if (is_reparse_point(look) && (look.tag == 0 || IsReparseTagNameSurrogate(look.tag)))
    return ItemKind::kLink;
  if ((look.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return ItemKind::kFolder;
  return (look.attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? ItemKind::kOther : ItemKind::kFile;
}

enum class Found { kThere, kNothing, kUnknown };

Found look_at(const std::filesystem::path& path, Look& look) {
  look.attributes = GetFileAttributesW(path.c_str());
  if (look.attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Found::kNothing
                                                                          : Found::kUnknown;
  }
  if (is_reparse_point(look))
    look.tag = reparse_tag(path);
  return Found::kThere;
}

bool remove_item(const std::filesystem::path& path, const Look& look);

// The folder's items are listed whole before any goes: a listing that runs
// while its folder changes may skip or repeat names.
bool remove_folder_contents(const std::filesystem::path& folder) {
  std::vector<std::pair<std::wstring, Look>> items;
  {
    WIN32_FIND_DATAW found;
    const FindHandle search(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr,
                                             FIND_FIRST_EX_LARGE_FETCH));
    if (!search.is_open())
      return false;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..")
        items.emplace_back(name, Look{found.dwFileAttributes, found.dwReserved0});
    } while (FindNextFileW(search.get(), &found));
    if (GetLastError() != ERROR_NO_MORE_FILES)
      return false;
  }
  bool removed = true;
  for (const auto& [name, look] : items) removed = remove_item(folder / name, look) && removed;
  return removed;
}

// A junction or a link to a folder goes with RemoveDirectoryW, which removes
// the reparse point itself and leaves what it leads to as it is.
bool remove_item(const std::filesystem::path& path, const Look& look) {
  const bool is_folder = (look.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  switch (kind_of(look)) {
    case ItemKind::kLink:
      return is_folder ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
    case ItemKind::kFolder:
      return remove_folder_contents(path) && RemoveDirectoryW(path.c_str()) != 0;
    default:
      return DeleteFileW(path.c_str()) != 0;
  }
}

}  // namespace

ItemKind item_kind(const std::filesystem::path& path) {
  Look look;
  switch (look_at(path, look)) {
    case Found::kNothing:
      return ItemKind::kNothing;
    case Found::kUnknown:
      return ItemKind::kOther;
    case Found::kThere:
      break;
  }
  return kind_of(look);
}

bool remove_tree(const std::filesystem::path& path) {
  Look look;
  switch (look_at(path, look)) {
    case Found::kNothing:
      return true;
    case Found::kUnknown:
      return false;
    case Found::kThere:
      break;
  }
  return remove_item(path, look);
}

}  // namespace platform
