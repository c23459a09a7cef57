// Text between the launcher's UTF-8 and the wide characters of Windows' own
// functions, for the Windows implementations of the platform layer only.
//
// Contract: wide() and utf8() convert the whole text; a text that is not
// valid in its encoding converts as Windows does (replacement characters),
// and a null `text` is the empty text.
#ifndef BRINDEL_UTILS_PLATFORM_WIN32_TEXT_H_
#define BRINDEL_UTILS_PLATFORM_WIN32_TEXT_H_

#include <windows.h>

#include <string>

namespace platform {

inline std::wstring wide(const std::string& text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &result[0], length);
  result.resize(result.size() - 1);
  return result;
}

inline std::string utf8(const wchar_t* text) {
  if (text == nullptr)
    return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
  result.resize(result.size() - 1);
  return result;
}

}  // namespace platform

#endif  // BRINDEL_UTILS_PLATFORM_WIN32_TEXT_H_
