// The date service: DateValue composed from calendar parts and taken apart
// again, the same in every time zone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "runtime/dates.h"

namespace {

struct Parts {
  int32_t year, month, day, hour, minute, second;
};

struct Known {
  Parts parts;
  DateValue value;
  int32_t dayOfWeek;
};

// Values worked out by hand from the day count, and the ends of the range.
const Known kKnown[] = {
    {{1970, 1, 1, 0, 0, 0}, 0, 4},
    {{1970, 1, 1, 1, 0, 0}, 3600, 4},
    {{1970, 1, 2, 0, 0, 0}, 86400, 5},
    {{1972, 2, 29, 0, 0, 0}, 68169600, 2},
    {{2000, 2, 29, 12, 0, 0}, 951825600, 2},
    {{2000, 3, 1, 0, 0, 0}, 951868800, 3},
    {{2011, 6, 15, 10, 30, 0}, 1308133800, 3},
    {{1980, 1, 1, 0, 0, 0}, 315532800, 2},  // the first DOS date
    {{2038, 1, 19, 3, 14, 7}, 2147483647, 2},
};

void ExpectParts(DateValue v, const Parts& p, int32_t dayOfWeek) {
  EXPECT_EQ(DateYear(v), p.year) << v;
  EXPECT_EQ(DateMonth(v), p.month) << v;
  EXPECT_EQ(DateDay(v), p.day) << v;
  EXPECT_EQ(DateHour(v), p.hour) << v;
  EXPECT_EQ(DateMinute(v), p.minute) << v;
  EXPECT_EQ(DateSecond(v), p.second) << v;
  EXPECT_EQ(DateDayOfWeek(v), dayOfWeek) << v;
}

TEST(Dates, KnownValuesBothWays) {
  for (const Known& k : kKnown) {
    const Parts& p = k.parts;
    EXPECT_EQ(ComposeDate(p.year, p.month, p.day, p.hour, p.minute, p.second), k.value)
        << p.year << "-" << p.month << "-" << p.day;
    ExpectParts(k.value, p, k.dayOfWeek);
  }
}

TEST(Dates, PartsThatFormNoDateGiveMinusOne) {
  const Parts kInvalid[] = {
      {2011, 4, 31, 0, 0, 0},    // April has 30 days
      {2011, 6, 31, 0, 0, 0},  {2011, 9, 31, 0, 0, 0}, {2011, 11, 31, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0},    // divisible by 100, not by 400
      {2011, 2, 29, 0, 0, 0},  {2012, 2, 30, 0, 0, 0}, {2012, 2, 31, 0, 0, 0},
      {2011, 13, 1, 0, 0, 0},  {2011, 0, 1, 0, 0, 0},  {2011, 1, 0, 0, 0, 0},
      {2011, 1, 32, 0, 0, 0},  {2011, 1, 1, 24, 0, 0}, {2011, 1, 1, 0, 60, 0},
      {2011, 1, 1, 0, 0, 60},  {2011, 1, 1, 0, -1, 0}, {2011, 1, 1, -1, 0, 0},
      {2011, 1, 1, 0, 0, -1},  {0, 1, 1, 0, 0, 0},     {-5, 1, 1, 0, 0, 0},
      {2011, -1, 1, 0, 0, 0},  {2011, 1, -1, 0, 0, 0},
  };
  for (const Parts& p : kInvalid)
    EXPECT_EQ(ComposeDate(p.year, p.month, p.day, p.hour, p.minute, p.second), -1)
        << p.year << "-" << p.month << "-" << p.day << " " << p.hour << ":" << p.minute << ":"
        << p.second;
}

TEST(Dates, ValidDatesOutsideTheRangeGiveMinusOne) {
  EXPECT_EQ(ComposeDate(1969, 12, 31, 23, 59, 59), -1);
  EXPECT_EQ(ComposeDate(1601, 1, 1, 0, 0, 0), -1);
  EXPECT_EQ(ComposeDate(2038, 1, 19, 3, 14, 8), -1);
  EXPECT_EQ(ComposeDate(2107, 12, 31, 23, 59, 0), -1);  // the last DOS date
  EXPECT_EQ(ComposeDate(2000, 2, 29, 0, 0, 0), 951782400);  // a leap day of a 400th year
  EXPECT_EQ(ComposeDate(2400, 2, 29, 0, 0, 0), -1);
}

TEST(Dates, NegativeValuesGiveZeroEverywhere) {
  for (DateValue v : {-1, -86400, INT32_MIN}) {
    EXPECT_EQ(DateYear(v), 0);
    EXPECT_EQ(DateMonth(v), 0);
    EXPECT_EQ(DateDayOfWeek(v), 0);
    EXPECT_EQ(DateDay(v), 0);
    EXPECT_EQ(DateHour(v), 0);
    EXPECT_EQ(DateMinute(v), 0);
    EXPECT_EQ(DateSecond(v), 0);
  }
}

// Every day of the range, at a time that moves through the day: the
// extractors give back the parts, and days and weekdays follow each other.
TEST(Dates, EveryDayOfTheRangeRoundTrips) {
  int32_t expectedDayOfWeek = 4;
  DateValue previousDay = -86400;
  for (int32_t year = 1970; year <= 2038; ++year) {
    for (int32_t month = 1; month <= 12; ++month) {
      for (int32_t day = 1; day <= 31; ++day) {
        DateValue midnight = ComposeDate(year, month, day, 0, 0, 0);
        if (midnight < 0) continue;  // no such day, or beyond 2038-01-19
        ASSERT_EQ(midnight, previousDay + 86400) << year << "-" << month << "-" << day;
        previousDay = midnight;
        int32_t hour = day % 24, minute = (day * 7) % 60, second = (day * 13) % 60;
        DateValue v = ComposeDate(year, month, day, hour, minute, second);
        if (v < 0) continue;  // the last day ends at 03:14:07
        ExpectParts(v, {year, month, day, hour, minute, second}, expectedDayOfWeek);
        expectedDayOfWeek = (expectedDayOfWeek + 1) % 7;
        if (HasFailure()) return;
      }
    }
  }
  EXPECT_EQ(previousDay, ComposeDate(2038, 1, 19, 0, 0, 0));
}

// Against the C library's zone-free conversion, where it exists.
#if !defined(_WIN32)
TEST(Dates, AgreesWithTimegm) {
  for (int64_t t = 0; t <= INT32_MAX; t += 9876543) {
    time_t tt = static_cast<time_t>(t);
    struct tm g;
    ASSERT_NE(gmtime_r(&tt, &g), nullptr);
    DateValue v = static_cast<DateValue>(t);
    EXPECT_EQ(ComposeDate(g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec), v);
    ExpectParts(v, {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec},
                g.tm_wday);
  }
}

// The value does not depend on the zone, also where a zone's offset changed
// since 1970 (Moscow, Kiritimati) or lies west of universal time.
class DatesInZone : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const char* tz = getenv("TZ");
    saved_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string saved_;
  bool hadTz_ = false;
};

TEST_P(DatesInZone, KnownValuesHold) {
  for (const Known& k : kKnown) {
    const Parts& p = k.parts;
    EXPECT_EQ(ComposeDate(p.year, p.month, p.day, p.hour, p.minute, p.second), k.value);
    ExpectParts(k.value, p, k.dayOfWeek);
  }
  EXPECT_EQ(ComposeDate(2000, 2, 29, 1, 0, 0), 951786000);
}

INSTANTIATE_TEST_SUITE_P(Zones, DatesInZone,
                         testing::Values("UTC", "Europe/Moscow", "America/Los_Angeles",
                                         "Pacific/Kiritimati", "Asia/Kolkata", "EST5EDT"));
#endif

}  // namespace
