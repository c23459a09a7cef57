#include "platform/archive_names.h"

#include <archive_entry.h>
#include <locale.h>

namespace platform {
namespace {

// Built into the C library since glibc 2.35, so present without any locale
// package installed.
constexpr char kUtf8CharacterType[] = "C.UTF-8";

}  // namespace

Utf8Names::Utf8Names() {
  const locale_t current = uselocale(static_cast<locale_t>(nullptr));
  const locale_t base = duplocale(current);
  if (base == static_cast<locale_t>(nullptr))
    return;
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, kUtf8CharacterType, base);
  if (utf8 == static_cast<locale_t>(nullptr)) {
    freelocale(base);
    return;
  }
  utf8_ = utf8;
  previous_ = uselocale(utf8);
}

Utf8Names::~Utf8Names() {
  if (utf8_ == nullptr)
    return;
  uselocale(static_cast<locale_t>(previous_));
  freelocale(static_cast<locale_t>(utf8_));
}

// Inside a Utf8Names scope the multibyte form is the UTF-8 one.
std::string entry_path(archive_entry* entry) {
  const char* path = archive_entry_pathname(entry);
  return path != nullptr ? path : "";
}

std::optional<std::string> entry_link_target(archive_entry* entry) {
  const char* target = archive_entry_symlink(entry);
  if (target == nullptr)
    return std::nullopt;
  return std::string(target);
}

bool set_entry_path(archive_entry* entry, const std::string& path) {
  archive_entry_copy_pathname(entry, path.c_str());
  return true;
}

}  // namespace platform
