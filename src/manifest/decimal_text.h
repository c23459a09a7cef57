// Decimal numbers as the distribution's texts write them (the manifest and
// the package index).
//
// Contract: parse_decimal accepts one or more ASCII digits, with no sign, no
// blank and no leading zero (a lone "0" is zero), whose value is at most
// `largest`; it returns nothing for any other text. It does not throw.
#ifndef BRINDEL_LAUNCHER_DECIMAL_TEXT_H_
#define BRINDEL_LAUNCHER_DECIMAL_TEXT_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace launcher {

std::optional<std::uint64_t> parse_decimal(std::string_view text, std::uint64_t largest);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_DECIMAL_TEXT_H_
