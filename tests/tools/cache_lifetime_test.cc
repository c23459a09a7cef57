// How long the check takes a shared cache to keep an answer, header by
// header, in the order caches weigh them.
#include "cache_lifetime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using check::CacheHeaders;

// 2027-01-02T00:00:00Z and HTTP dates around it.
constexpr std::int64_t kNow = 1798848000;
// The same instant as kNow, so a row with this Date expects what the check's own clock would give.
constexpr const char* kNowDate = "Sat, 02 Jan 2027 00:00:00 GMT";
constexpr const char* kHourAhead = "Sat, 02 Jan 2027 01:00:00 GMT";
constexpr const char* kDayBefore = "Fri, 01 Jan 2027 00:00:00 GMT";
// 864000 seconds before kNow, a tenth of which is the 86400 that the Last-Modified row expects.
constexpr const char* kTenDaysBefore = "Wed, 23 Dec 2026 00:00:00 GMT";

using Text = std::optional<std::string>;

// The arguments are in the order of CacheHeaders' fields. std::nullopt stands for a header that
// was not sent, which differs from one sent with an unusable value, such as the Expires of "0"
// below.
CacheHeaders headers(Text cache_control = std::nullopt, Text pragma = std::nullopt,
                     Text expires = std::nullopt, Text date = std::nullopt,
                     Text last_modified = std::nullopt) {
  return {cache_control, pragma, expires, date, last_modified};
}

TEST(CacheLifetimeTest, FollowsTheHeadersInTheOrderCachesDo) {
  // Where a row sets rival headers, they would give different lifetimes, so a wrong order shows in
  // the seconds: max-age=10 against an Expires worth 3600, or that Expires against a Last-Modified
  // worth 86400. The row of six minutes also shows that the age counts from Date and not from the
  // clock: Date is an hour after Last-Modified, 3600 / 10 = 360, while kNow would give an age of
  // 0.
  const struct {
    const char* name;
    CacheHeaders headers;
    std::int64_t seconds;
    const char* because;  // the start of `because`
  } cases[] = {
      {"nothing at all", headers(), 0, "no header"},
      {"max-age", headers("max-age=600"), 600, "Cache-Control: max-age=600"},
      {"s-maxage before max-age for a shared cache", headers("max-age=60, s-maxage=7200"), 7200,
       "Cache-Control"},
      {"names in any case, values quoted", headers("Public, MAX-AGE=\"900\""), 900,
       "Cache-Control"},
      {"no-cache wins over max-age", headers("max-age=86400, no-cache"), 0, "Cache-Control"},
      {"no-store", headers("no-store"), 0, "Cache-Control"},
      {"private keeps shared caches out", headers("private, max-age=86400"), 0, "Cache-Control"},
      {"a max-age that is no number", headers("max-age=soon"), 0, "Cache-Control"},
      {"max-age before Expires", headers("max-age=10", std::nullopt, kHourAhead), 10,
       "Cache-Control"},
      {"Expires after Date", headers(std::nullopt, std::nullopt, kHourAhead, kNowDate), 3600,
       "Expires"},
      {"Expires after the check's clock without a Date",
       headers(std::nullopt, std::nullopt, kHourAhead), 3600, "Expires"},
      {"Expires in the past", headers(std::nullopt, std::nullopt, kDayBefore, kNowDate), 0,
       "Expires"},
      {"Expires that is no date", headers(std::nullopt, std::nullopt, "0"), 0, "Expires"},
      {"Pragma without Cache-Control", headers(std::nullopt, "no-cache", kHourAhead), 0, "Pragma"},
      {"Pragma under Cache-Control does not count", headers("max-age=400", "no-cache"), 400,
       "Cache-Control"},
      {"a tenth of Last-Modified's age",
       headers(std::nullopt, std::nullopt, std::nullopt, kNowDate, kTenDaysBefore), 86400,
       "Last-Modified"},
      {"Last-Modified an hour ago: six minutes",
       headers(std::nullopt, std::nullopt, std::nullopt, kHourAhead, kNowDate), 360,
       "Last-Modified"},
      {"Expires before the Last-Modified heuristic",
       headers(std::nullopt, std::nullopt, kHourAhead, kNowDate, kTenDaysBefore), 3600, "Expires"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock is passed in, so the fixed dates above keep their meaning whenever the test runs.
    const check::CacheLifetime lifetime = check::cache_lifetime(c.headers, kNow);
    EXPECT_EQ(lifetime.seconds, c.seconds);
    // rfind() from position 0 can match only at the very start, so this is a prefix test: 0 when
    // `because` begins with the expected text, npos otherwise. Most rows name just the header,
    // leaving the rest of the wording free; on a failure the whole text is printed.
    EXPECT_EQ(lifetime.because.rfind(c.because, 0), 0u) << lifetime.because;
  }
}

}  // namespace
