// ============================================================================
// Dates: a DateValue is a wall-clock reading counted in seconds from
// 1970-01-01 00:00:00, every day 86,400 seconds long. It is composed and
// taken apart with the proleptic Gregorian calendar alone. No time zone takes
// part, so the value is the same on every machine, also in zones whose offset
// from universal time has changed since 1970 (where a round trip through
// mktime and localtime would shift it).
// ============================================================================
#include "runtime/dates.h"

// Divisions are on 32-bit values only: 64-bit ones would pull libgcc's
// division helpers into the 32-bit stub.
namespace {
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kLastYear = 2038;  // the last year with DateValues

struct Civil {
  int32_t year;
  int32_t month;  // 1 to 12
  int32_t day;    // 1 to 31
};

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static const unsigned char kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a civil date of the years 1 to 2038. Years are
// counted from March, so the leap day falls at the end of the counted year
// and every era of 400 years has the same 146,097 days.
int32_t DaysFromCivil(int32_t year, int32_t month, int32_t day) {
  year -= month <= 2;
  const int32_t era = year / 400;  // year is 0 or more here
  const int32_t yearOfEra = year - era * 400;
  const int32_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The inverse, for days 0 and on (DateValue is never negative here).
Civil CivilFromDays(int32_t days) {
  days += 719468;
  const int32_t era = days / 146097;
  const int32_t dayOfEra = days - era * 146097;
  const int32_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int32_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int32_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 for March
  Civil c;
  c.day = static_cast<int32_t>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  c.month = static_cast<int32_t>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  c.year = static_cast<int32_t>(yearOfEra + era * 400 + (c.month <= 2));
  return c;
}

int32_t SecondOfDay(DateValue date) { return static_cast<int32_t>(date % kSecondsPerDay); }
Civil CivilOf(DateValue date) { return CivilFromDays(date / kSecondsPerDay); }
}  // namespace

DateValue ComposeDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second) {
  if (year <= 0 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return -1;
  if (day > DaysInMonth(year, month)) return -1;
  if (year > kLastYear) return -1;
  const int32_t days = DaysFromCivil(year, month, day);
  if (days < 0) return -1;
  const int64_t value = static_cast<int64_t>(days) * kSecondsPerDay + hour * 3600 +
                        minute * 60 + second;
  // Before 1970 or after 2038-01-19 03:14:07 there is no DateValue; the
  // caller then leaves the file's time alone.
  if (value < 0 || value > INT32_MAX) return -1;
  return static_cast<DateValue>(value);
}

int32_t DateYear(DateValue date) { return date < 0 ? 0 : CivilOf(date).year; }
int32_t DateMonth(DateValue date) { return date < 0 ? 0 : CivilOf(date).month; }
int32_t DateDay(DateValue date) { return date < 0 ? 0 : CivilOf(date).day; }
// 1970-01-01 was a Thursday.
int32_t DateDayOfWeek(DateValue date) {
  return date < 0 ? 0 : (date / kSecondsPerDay + 4) % 7;
}
int32_t DateHour(DateValue date) { return date < 0 ? 0 : SecondOfDay(date) / 3600; }
int32_t DateMinute(DateValue date) { return date < 0 ? 0 : SecondOfDay(date) / 60 % 60; }
int32_t DateSecond(DateValue date) { return date < 0 ? 0 : SecondOfDay(date) % 60; }
