// Instants as the manifest writes them: "YYYY-MM-DDTHH:MM:SSZ", always UTC.
//
// Contract: times are whole seconds since 1970-01-01T00:00:00Z, for the years
// 1970 to 9999. parse_utc_time accepts exactly that form of exactly 20
// characters with a real calendar date (no 30 February, no leap second) and
// nothing else; format_utc_time writes it and returns an empty text for a
// time outside those years. The C library's time zone plays no part.
#ifndef BRINDEL_LAUNCHER_UTC_TIME_TEXT_H_
#define BRINDEL_LAUNCHER_UTC_TIME_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace launcher {

std::optional<std::int64_t> parse_utc_time(std::string_view text);
std::string format_utc_time(std::int64_t seconds);

}  // namespace launcher

#endif  // BRINDEL_LAUNCHER_UTC_TIME_TEXT_H_
