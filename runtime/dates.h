// DateValue: seconds from 1970-01-01 00:00:00 to a wall-clock date and time,
// every day 86,400 seconds, no time zone. 0 to 2,147,483,647 cover
// 1970-01-01 00:00:00 to 2038-01-19 03:14:07.
#pragma once
#include <stdint.h>

typedef int32_t DateValue;

// -1 for parts that do not form a valid date, or lie outside the range.
DateValue ComposeDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                      int32_t second);
// Calendar fields of a DateValue; each gives 0 for a negative value.
int32_t DateYear(DateValue date);
int32_t DateMonth(DateValue date);      // 1 to 12
int32_t DateDayOfWeek(DateValue date);  // 0 for Sunday to 6 for Saturday
int32_t DateDay(DateValue date);        // 1 to 31
int32_t DateHour(DateValue date);
int32_t DateMinute(DateValue date);
int32_t DateSecond(DateValue date);
