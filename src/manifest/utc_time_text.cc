/*
 * Converts between "YYYY-MM-DDTHH:MM:SSZ" text and seconds since 1970, for the years 1970 to 9999.
 * Parsing checks the separators, reads the digit groups, checks their ranges and then turns the
 * date into a day count; formatting splits the seconds into days and time of day and runs the
 * inverse date calculation. Both directions share the era arithmetic, whose constants must stay
 * matched.
 */
#include "utc_time_text.h"

namespace launcher {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr int kFirstYear = 1970;
constexpr int kLastYear = 9999;
constexpr std::size_t kTextLength = 20;

struct Date {
  int year;
  int month;
  int day;
};

bool leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, since it indexes the table.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 in the proleptic Gregorian calendar, counted in
// 400-year eras that begin on 1 March (so the leap day ends an era's year).
std::int64_t days_from_date(const Date& date) {
  const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
  const std::int64_t era = year / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t shifted_month = date.month > 2 ? date.month - 3 : date.month + 9;
  // The division gives the days before the month in a year that starts in March: 0 for March, (153
  // + 2) / 5 = 31 for April, 61 for May.
  const std::int64_t day_of_year = (153 * shifted_month + 2) / 5 + date.day - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era has 146097 days, and 719468 is the count for 1970-01-01 (4 * 146097 + 135080), so that
  // date gives 0.
  return era * 146097 + day_of_era - 719468;
}

Date date_from_days(std::int64_t days) {
  days += 719468;
  const std::int64_t era = days / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // The corrections take out leap days before dividing by 365. On the era's last day, 146096, they
  // give (146096 - 100 + 4 - 1) / 365 = 399, where a plain division would give 400.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const int year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// The digits at text[first, first + count) as a number; -1 when any is not a
// digit.
int digits(std::string_view text, std::size_t first, std::size_t count) {
  int value = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// `value` with leading zeros to `width` digits, then `separator`.
void append_digits(std::string& text, int value, std::size_t width, char separator) {
  const std::string digits = std::to_string(value);
  // value must fit in width, or the unsigned subtraction wraps; the range check in format_utc_time
  // keeps the year to four digits.
  text.append(width - digits.size(), '0');
  text += digits;
  text += separator;
}

}  // namespace

std::optional<std::int64_t> parse_utc_time(std::string_view text) {
  if (text.size() != kTextLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != 'Z') {
    return std::nullopt;
  }
  // A group with a non-digit becomes -1, which the lower bounds below refuse.
  const Date date{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)};
  const int hour = digits(text, 11, 2);
  const int minute = digits(text, 14, 2);
  const int second = digits(text, 17, 2);
  // The month is tested before days_in_month uses it. A leap second, :60, is refused.
  if (date.year < kFirstYear || date.month < 1 || date.month > 12 || date.day < 1 ||
      date.day > days_in_month(date.year, date.month) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  return days_from_date(date) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

std::string format_utc_time(std::int64_t seconds) {
  // The first second of year 10000, itself excluded.
  const std::int64_t end = days_from_date({kLastYear + 1, 1, 1}) * kSecondsPerDay;
  if (seconds < 0 || seconds >= end) {
    return "";
  }
  const Date date = date_from_days(seconds / kSecondsPerDay);
  const auto in_day = static_cast<int>(seconds % kSecondsPerDay);
  std::string text;
  append_digits(text, date.year, 4, '-');
  append_digits(text, date.month, 2, '-');
  append_digits(text, date.day, 2, 'T');
  append_digits(text, in_day / 3600, 2, ':');
  append_digits(text, in_day / 60 % 60, 2, ':');
  append_digits(text, in_day % 60, 2, 'Z');
  return text;
}

}  // namespace launcher
