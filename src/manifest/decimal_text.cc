/*
 * Builds the value digit by digit, testing the limit before each step so that it cannot overflow.
 */
#include "decimal_text.h"

namespace launcher {

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t largest) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // With largest 255 and value 25, digit 6 fails: 25 > (255 - 6) / 10 = 24.
    if (digit > largest || value > (largest - digit) / 10) {
      return std::nullopt;
    }
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace launcher
