// Naming the system's zone in TZ changes no local time, and a zone the user
// chose stays.
#include "platform/time_zone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <ctime>
#include <string>

namespace {

// Works out one fixed local time before and after the pinning and checks what TZ holds.
std::time_t local_noon_midsummer() {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 5;
  when.tm_mday = 21;
  when.tm_hour = 12;
  // Negative, so mktime decides by the zone's own rules whether summer time applies on 21 June.
  when.tm_isdst = -1;
  return std::mktime(&when);
}

TEST(PinLocalTimeZone, NamesTheSameZoneWhenNoneIsSet) {
  if (access("/etc/localtime", R_OK) != 0)
    GTEST_SKIP() << "this system keeps no /etc/localtime";
  // A TZ inherited from the environment would count as chosen and be left alone.
  unsetenv("TZ");
  tzset();
  const std::time_t before = local_noon_midsummer();
  platform::pin_local_time_zone();
  ASSERT_NE(getenv("TZ"), nullptr);
  EXPECT_STREQ(getenv("TZ"), ":/etc/localtime");
  tzset();
  EXPECT_EQ(local_noon_midsummer(), before);
}

TEST(PinLocalTimeZone, LeavesAChosenZoneAlone) {
  setenv("TZ", "Pacific/Auckland", 1);
  platform::pin_local_time_zone();
  EXPECT_STREQ(getenv("TZ"), "Pacific/Auckland");
}

}  // namespace
