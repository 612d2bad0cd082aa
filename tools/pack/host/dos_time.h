// DOS date and time: the 32-bit stamp of a ZIP entry (date in the upper
// half, time in the lower), two-second steps, years 1980 to 2107.
#pragma once
#include <stdint.h>

namespace pack {

// The stamp of a wall-clock date and time (month and day from 1). Odd
// seconds go down to the even second below, as DOS keeps them. Times
// before 1980 become 1980-01-01 00:00:00 and times after 2107 become
// 2107-12-31 23:59:58, the ends of what the format can hold.
uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace pack
