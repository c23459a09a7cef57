// Expiry times: written and read as UTC whatever the machine's time zone,
// and only real calendar instants are read.
#include "utc_time_text.h"

#include <gtest/gtest.h>

#include <ctime>
#include <random>
#include <string>

namespace {

TEST(UtcTimeText, KnownInstants) {
  // The rows include the epoch, two leap days, the last second of year 9999 and 2147483648, one
  // past the largest signed 32-bit number. The year 2100 has no leap day, so its 1 March follows
  // 28 February directly.
  const std::pair<const char*, std::int64_t> known[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2000-02-29T12:34:56Z", 951827696},
      {"2024-02-29T00:00:00Z", 1709164800},
      {"2030-01-01T00:00:00Z", 1893456000},
      {"2038-01-19T03:14:08Z", 2147483648},
      {"2100-03-01T00:00:00Z", 4107542400},
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& [text, seconds] : known) {
    EXPECT_EQ(launcher::parse_utc_time(text), seconds) << text;
    EXPECT_EQ(launcher::format_utc_time(seconds), text);
  }
}

TEST(UtcTimeText, AgreesWithTheCLibraryOnRandomInstants) {
  // The fixed seed makes a failure repeat with the same standard library.
  std::mt19937_64 random(12345);
  // Both ends are included: 0 is 1970-01-01T00:00:00Z and 253402300799 is 9999-12-31T23:59:59Z, so
  // the year keeps four digits.
  std::uniform_int_distribution<std::int64_t> instants(0, 253402300799);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t seconds = instants(random);
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm broken{};
    // gmtime_r breaks the count down in UTC, so the expected text does not depend on the machine's
    // time zone.
    ASSERT_NE(gmtime_r(&time, &broken), nullptr);
    char expected[32];
    std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%SZ", &broken);
    ASSERT_EQ(launcher::format_utc_time(seconds), expected) << seconds;
    ASSERT_EQ(launcher::parse_utc_time(expected), seconds) << expected;
  }
}

TEST(UtcTimeText, RefusesWhatIsNoInstant) {
  // Besides malformed text, the list holds well-shaped dates that the calendar lacks, such as
  // 2031-02-29, since 2031 is no leap year. Second 60 is refused too, so a leap second cannot be
  // written.
  for (const char* text : {"",
                           "2030-01-01",
                           "2030-01-01T00:00:00",
                           "2030-01-01T00:00:00z",
                           "2030-01-01t00:00:00Z",
                           "2030-1-01T00:00:00Z",
                           "2030-01-01T0:00:00Z",
                           " 2030-01-01T00:00:00Z",
                           "2030-01-01T00:00:00Z ",
                           "2030-01-01T00:00:00.5Z",
                           "+030-01-01T00:00:00Z",
                           "2030-00-01T00:00:00Z",
                           "2030-13-01T00:00:00Z",
                           "2030-01-00T00:00:00Z",
                           "2030-01-32T00:00:00Z",
                           "2030-04-31T00:00:00Z",
                           "2031-02-29T00:00:00Z",
                           "1900-02-29T00:00:00Z",
                           "2030-01-01T24:00:00Z",
                           "2030-01-01T00:60:00Z",
                           "2030-01-01T00:00:60Z",
                           "1969-12-31T23:59:59Z",
                           "10000-01-01T00:00:00Z",
                           "2030-01-01T00:00:00+00:00"}) {
    EXPECT_FALSE(launcher::parse_utc_time(text)) << text;
  }
  // A count outside the range gives an empty text: -1 is one second before the epoch, and
  // 253402300800 would begin year 10000, which needs a fifth digit.
  EXPECT_EQ(launcher::format_utc_time(-1), "");
  EXPECT_EQ(launcher::format_utc_time(253402300800), "");
  EXPECT_EQ(launcher::format_utc_time(INT64_MAX), "");
}

}  // namespace
