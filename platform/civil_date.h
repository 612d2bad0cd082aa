// The proleptic Gregorian calendar as arithmetic on day counts: the one
// rule behind the runtime's DateValue and the stand-in's file times. Pure
// and platform-free; it sits beside the platform seam because both sides of
// it use it. Int is the integer type of the caller: int32_t in the 32-bit
// stub, whose divisions must stay 32-bit (64-bit ones would pull libgcc's
// division helpers in), int64_t in the stand-in.
#pragma once

template <typename Int>
constexpr bool IsLeapYear(Int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

template <typename Int>
constexpr Int DaysInMonth(Int year, Int month) {
  return month == 2 ? (IsLeapYear(year) ? 29 : 28)
                    : (month == 4 || month == 6 || month == 9 || month == 11) ? 30 : 31;
}

// Days from 1970-01-01 to a civil date. Years are counted from March, so
// the leap day falls at the end of the counted year and every era of 400
// years has the same 146,097 days.
template <typename Int>
constexpr Int DaysFromCivil(Int year, Int month, Int day) {
  year -= month <= 2;
  const Int era = (year >= 0 ? year : year - 399) / 400;
  const Int yearOfEra = year - era * 400;
  const Int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const Int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

template <typename Int>
struct CivilDate {
  Int year;
  Int month;  // 1 to 12
  Int day;    // 1 to 31
};

// The inverse of DaysFromCivil.
template <typename Int>
constexpr CivilDate<Int> CivilFromDays(Int days) {
  days += 719468;
  const Int era = (days >= 0 ? days : days - 146096) / 146097;
  const Int dayOfEra = days - era * 146097;
  const Int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const Int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const Int shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 for March
  CivilDate<Int> c{0, 0, 0};
  c.day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  c.month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  c.year = yearOfEra + era * 400 + (c.month <= 2);
  return c;
}
