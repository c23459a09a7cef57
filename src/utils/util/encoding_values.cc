#include "util/encoding_values.h"

#include <climits>
#include <cstddef>

namespace Encoding {
namespace {

// The white space of the C locale, spelled out so that neither the locale nor
// the sign of char can change what is skipped.
bool is_space(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
         byte == '\r';
}

bool is_digit(char byte) {
  return byte >= '0' && byte <= '9';
}

}  // namespace

std::string to_text(const std::string& value) {
  return value;
}

// A local result per call; two threads formatting numbers never meet.
std::string to_text(int value) {
  return std::to_string(value);
}

std::string to_text(bool value) {
  return value ? "1" : "0";
}

void from_text(const std::string& text, std::string& value) {
  value = text;
}

void from_text(const std::string& text, int& value) {
  std::size_t at = 0;
  while (at < text.size() && is_space(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  // Saturating at the limit keeps the arithmetic defined for any number of
  // digits; a huge flag or count still reads as non-zero and of its sign.
  const long long limit = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
  long long magnitude = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) {
    magnitude = magnitude * 10 + (text[at] - '0');
    if (magnitude > limit) {
      magnitude = limit;
    }
  }
  value = static_cast<int>(negative ? -magnitude : magnitude);
}

void from_text(const std::string& text, bool& value) {
  int number = 0;
  from_text(text, number);
  value = number != 0;
}

}  // namespace Encoding
