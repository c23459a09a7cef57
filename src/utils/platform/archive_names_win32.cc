#include "platform/archive_names.h"

#include <archive_entry.h>

#include "platform/win32_text.h"

namespace platform {

// libarchive keeps a name marked as UTF-8 in wide characters here; there is
// no locale to change.
Utf8Names::Utf8Names() = default;
Utf8Names::~Utf8Names() = default;

std::string entry_path(archive_entry* entry) {
  return utf8(archive_entry_pathname_w(entry));
}

std::optional<std::string> entry_link_target(archive_entry* entry) {
  const wchar_t* target = archive_entry_symlink_w(entry);
  if (target == nullptr)
    return std::nullopt;
  return utf8(target);
}

bool set_entry_path(archive_entry* entry, const std::string& path) {
  const std::wstring name = wide(path);
  archive_entry_copy_pathname_w(entry, name.c_str());
  return archive_entry_pathname_w(entry) != nullptr;
}

}  // namespace platform
