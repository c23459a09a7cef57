// Value texts: how a text, an integer and a truth value are written inside a
// record and read back from it.
//
// Contract: to_text of an integer is its "%d" form, of a truth value "1" or
// "0", of a text the text itself. from_text of an integer reads the leading
// decimal integer (white space skipped, then an optional sign, then digits up
// to the first other byte; no digits read as 0; digits beyond the range of int
// give INT_MAX or INT_MIN); of a truth value, whether that integer is not 0; of
// a text, the text itself. Nothing here fails, keeps state or shares a buffer:
// any number of threads may call these at once.
#ifndef BRINDEL_UTILS_UTIL_ENCODING_VALUES_H_
#define BRINDEL_UTILS_UTIL_ENCODING_VALUES_H_

#include <string>

namespace Encoding {

std::string to_text(const std::string& value);
std::string to_text(int value);
std::string to_text(bool value);
// Without this, a string literal would convert to bool and read as "1".
inline std::string to_text(const char* value) {
  return std::string(value);
}

void from_text(const std::string& text, std::string& value);
void from_text(const std::string& text, int& value);
void from_text(const std::string& text, bool& value);

}  // namespace Encoding

#endif  // BRINDEL_UTILS_UTIL_ENCODING_VALUES_H_
