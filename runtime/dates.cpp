// ============================================================================
// Dates: a DateValue is a wall-clock reading counted in seconds from
// 1970-01-01 00:00:00, every day 86,400 seconds long. It is composed and
// taken apart with the proleptic Gregorian calendar alone. No time zone takes
// part, so the value is the same on every machine, also in zones whose offset
// from universal time has changed since 1970 (where a round trip through
// mktime and localtime would shift it).
// ============================================================================
#include "runtime/dates.h"

#include "platform/civil_date.h"

// Divisions are on 32-bit values only: 64-bit ones would pull libgcc's
// division helpers into the 32-bit stub.
namespace {
constexpr int32_t kSecondsPerDay = 86400;
constexpr int32_t kLastYear = 2038;  // the last year with DateValues

typedef CivilDate<int32_t> Civil;

int32_t SecondOfDay(DateValue date) { return static_cast<int32_t>(date % kSecondsPerDay); }
Civil CivilOf(DateValue date) { return CivilFromDays<int32_t>(date / kSecondsPerDay); }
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
