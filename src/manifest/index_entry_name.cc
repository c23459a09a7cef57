// The rules for a name in the package index (package_index.h): a name that
// unpacks to the same place on every system the package runs on, and never
// outside the folder it is unpacked into.
#include <array>
#include <string>

#include "package_index.h"

namespace launcher {
namespace {

struct CharacterFault {
  char character;
  const char* reason;
};

// Characters that Windows does not allow in a file name.
constexpr std::array<CharacterFault, 8> kReservedCharacters = {{
    {'<', "holds a less-than sign"},
    {'>', "holds a greater-than sign"},
    {':', "holds a colon"},
    {'"', "holds a double quote"},
    {'\\', "holds a backslash"},
    {'|', "holds a vertical bar"},
    {'?', "holds a question mark"},
    {'*', "holds an asterisk"},
}};

constexpr std::array<std::string_view, 4> kDeviceNames = {"con", "prn", "aux", "nul"};
constexpr std::array<std::string_view, 2> kNumberedDeviceNames = {"com", "lpt"};
// Windows takes the superscript digits of Latin-1 (U+00B9, U+00B2, U+00B3),
// written in UTF-8, for digits of COM and LPT names too.
constexpr std::array<std::string_view, 3> kSuperscriptDigits = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};

bool is_continuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF) {
  return byte >= low && byte <= high;
}

// Bytes of the UTF-8 sequence that starts text[at]; 0 when it is not a
// well-formed one (overlong forms, surrogates and anything above U+10FFFF
// included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) -> unsigned char {
    return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0;
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return is_continuation(byte(1)) ? 2 : 0;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;   // overlong below
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // surrogates above
    return is_continuation(byte(1), low, high) && is_continuation(byte(2)) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;   // overlong below
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // beyond U+10FFFF above
    return is_continuation(byte(1), low, high) && is_continuation(byte(2)) &&
                   is_continuation(byte(3))
               ? 4
               : 0;
  }
  return 0;
}

bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    if (length == 0) {
      return false;
    }
    at += length;
  }
  return true;
}

std::optional<std::string> character_fault(std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      return "holds a control character";
    }
    for (const CharacterFault& reserved : kReservedCharacters) {
      if (c == reserved.character) {
        return reserved.reason;
      }
    }
  }
  return std::nullopt;
}

bool same_ascii_letters(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[i]) {
      return false;
    }
  }
  return true;
}

// Whether Windows opens a device for this component: its part before the
// first dot, blanks at its end ignored, is a device name in any case.
bool is_device_name(std::string_view component) {
  std::string_view base = component.substr(0, component.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  for (const std::string_view device : kDeviceNames) {
    if (same_ascii_letters(base, device)) {
      return true;
    }
  }
  if (base.size() < 4) {
    return false;
  }
  for (const std::string_view device : kNumberedDeviceNames) {
    if (!same_ascii_letters(base.substr(0, 3), device)) {
      continue;
    }
    const std::string_view digit = base.substr(3);
    if (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') {
      return true;
    }
    for (const std::string_view superscript : kSuperscriptDigits) {
      if (digit == superscript) {
        return true;
      }
    }
  }
  return false;
}

std::optional<std::string> component_fault(std::string_view component) {
  if (component.empty()) {
    return "has an empty component";
  }
  if (component == ".") {
    return "has a \".\" component";
  }
  if (component == "..") {
    return "has a \"..\" component";
  }
  // Windows drops a trailing dot or blank, so "a." would unpack as "a".
  if (component.back() == '.') {
    return "a component ends in a dot";
  }
  if (component.back() == ' ') {
    return "a component ends in a blank";
  }
  if (is_device_name(component)) {
    return "a component is a device name of Windows";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> entry_name_fault(std::string_view name) {
  if (name.empty()) {
    return "is empty";
  }
  if (name.size() > kIndexNameMaxBytes) {
    return "is longer than " + std::to_string(kIndexNameMaxBytes) + " bytes";
  }
  if (!is_utf8(name)) {
    return "is not UTF-8";
  }
  if (auto fault = character_fault(name)) {
    return fault;
  }
  // A folder's name ends in "/"; that one closes it and is no component.
  std::string_view path = name;
  if (path.back() == '/') {
    path.remove_suffix(1);
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('/', start);
    if (auto fault = component_fault(path.substr(start, end - start))) {
      return fault;
    }
    if (end == std::string_view::npos) {
      return std::nullopt;
    }
    start = end + 1;
  }
}

}  // namespace launcher
