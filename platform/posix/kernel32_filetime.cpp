// ============================================================================
// File times of the stand-in. FILETIME counts 100 ns from 1601-01-01 00:00
// in the proleptic Gregorian calendar; SYSTEMTIME is its calendar form.
//
// Local time: Windows converts with the zone's present offset, whatever the
// date. The stand-in converts with the offset that the C library's zone
// rules give for that very moment, because that is what ls, stat and every
// other POSIX tool apply when they show a file's time: a file stamped with
// an entry's wall-clock time then shows exactly that time, in winter and in
// summer alike. The two conversions here are each other's inverse.
// ============================================================================
#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "platform/civil_date.h"
#include "platform/posix/kernel32_filetime.h"
#include "platform/posix/win_files.h"

namespace {
constexpr int64_t kTicksPerSecond = 10000000LL;
constexpr int64_t kTicksPerMillisecond = 10000LL;
constexpr int64_t kSecondsPerDay = 86400;
// 1601-01-01 lies this many days before 1970-01-01.
constexpr int64_t kDaysBefore1970 = 134774;
constexpr int64_t kEpochDifference = kDaysBefore1970 * kSecondsPerDay * kTicksPerSecond;

int64_t TicksOf(const FILETIME* ft) {
  return static_cast<int64_t>(static_cast<uint64_t>(ft->dwHighDateTime) << 32 | ft->dwLowDateTime);
}

void SetTicks(LPFILETIME ft, int64_t ticks) {
  ft->dwLowDateTime = static_cast<DWORD>(ticks);
  ft->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
}

// FILETIME ticks of a Unix time and back.
int64_t TicksOfUnix(int64_t seconds) { return seconds * kTicksPerSecond + kEpochDifference; }

// Whole Unix seconds of a FILETIME and the ticks left over, rounded down
// also before 1970.
void SplitTicks(const FILETIME* ft, int64_t* seconds, int64_t* rest) {
  int64_t ticks = TicksOf(ft) - kEpochDifference;
  *seconds = ticks / kTicksPerSecond;
  *rest = ticks % kTicksPerSecond;
  if (*rest < 0) {
    *rest += kTicksPerSecond;
    --*seconds;
  }
}
}  // namespace

timespec StandinTimespecOf(const FILETIME& ft) {
  int64_t seconds, rest;
  SplitTicks(&ft, &seconds, &rest);
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>(rest * 100);
  return ts;
}

FILETIME StandinFiletimeOf(const timespec& ts) {
  FILETIME ft;
  SetTicks(&ft, TicksOfUnix(static_cast<int64_t>(ts.tv_sec)) + ts.tv_nsec / 100);
  return ft;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, LPFILETIME ft) {
  if (!st || !ft) return FALSE;
  // As on Windows: the day of the week is not looked at; every other field
  // must lie in its range.
  if (st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 ||
      st->wDay > DaysInMonth<int64_t>(st->wYear, st->wMonth) || st->wHour > 23 || st->wMinute > 59 ||
      st->wSecond > 59 || st->wMilliseconds > 999)
    return FALSE;
  int64_t seconds = DaysFromCivil<int64_t>(st->wYear, st->wMonth, st->wDay) * kSecondsPerDay +
                    st->wHour * 3600 + st->wMinute * 60 + st->wSecond;
  SetTicks(ft, TicksOfUnix(seconds) + st->wMilliseconds * kTicksPerMillisecond);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* ft, LPSYSTEMTIME st) {
  if (!ft || !st) return FALSE;
  int64_t ticks = TicksOf(ft);
  if (ticks < 0) return FALSE;  // beyond what SYSTEMTIME can hold
  int64_t seconds = ticks / kTicksPerSecond;  // from 1601
  int64_t days = seconds / kSecondsPerDay, secondOfDay = seconds % kSecondsPerDay;
  CivilDate<int64_t> civil = CivilFromDays<int64_t>(days - kDaysBefore1970);
  if (civil.year > 30827) return FALSE;
  st->wYear = static_cast<WORD>(civil.year);
  st->wMonth = static_cast<WORD>(civil.month);
  st->wDay = static_cast<WORD>(civil.day);
  st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st->wHour = static_cast<WORD>(secondOfDay / 3600);
  st->wMinute = static_cast<WORD>(secondOfDay / 60 % 60);
  st->wSecond = static_cast<WORD>(secondOfDay % 60);
  st->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / kTicksPerMillisecond);
  return TRUE;
}

// localtime_r reads the zone once; mktime would read it on every call, which
// costs a look at /etc/localtime for every extracted file. The zone is read
// again when TZ changes.
static void ReadZoneIfChanged() {
  // "=" + TZ when it is set, "" when not; the first call never matches.
  static std::string lastTz = "\x01";
  const char* tz = getenv("TZ");
  std::string now = tz ? std::string("=") + tz : std::string();
  if (now == lastTz) return;
  tzset();
  lastTz = now;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localTime, LPFILETIME utcTime) {
  if (!localTime || !utcTime) return FALSE;
  int64_t seconds, rest;
  SplitTicks(localTime, &seconds, &rest);
  // The moment that shows this wall-clock reading in the local zone: the
  // zone's offset at a first guess, then at the moment that guess gives
  // (they differ only next to a change of offset, such as summer time).
  ReadZoneIfChanged();
  const time_t wall = static_cast<time_t>(seconds);
  time_t utc = wall;
  struct tm parts;
  for (int i = 0; i < 2; ++i) {
    if (!localtime_r(&utc, &parts)) return FALSE;
    utc = wall - parts.tm_gmtoff;
  }
  SetTicks(utcTime, TicksOfUnix(static_cast<int64_t>(utc)) + rest);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utcTime, LPFILETIME localTime) {
  if (!utcTime || !localTime) return FALSE;
  int64_t seconds, rest;
  SplitTicks(utcTime, &seconds, &rest);
  ReadZoneIfChanged();
  time_t moment = static_cast<time_t>(seconds);
  struct tm parts;
  if (!localtime_r(&moment, &parts)) return FALSE;
  SetTicks(localTime, TicksOfUnix(seconds + parts.tm_gmtoff) + rest);
  return TRUE;
}
