// An entry's stored facts in words: its DOS time, the time the launcher
// gives the file it writes, its method and its attributes.
#pragma once
#include <stdint.h>

#include <string>

namespace pack {

struct WallClock {
  int year, month, day, hour, minute;
};

// "2011-05-06 09:08:28" as stored (two-second steps).
std::string StoredTimeText(uint32_t dosDateTime);
// The time the launcher writes: the stored one cut to the minute, when it
// forms a date the launcher can compose (runtime/dates); false otherwise,
// and the file keeps the time of its writing.
bool WrittenTime(uint32_t dosDateTime, WallClock* clock);
std::string WallClockText(const WallClock& clock);
std::string MethodName(uint32_t method);
// "R-H-A" style letters for the MS-DOS bits, the value in hex when it has
// bits beyond them.
std::string AttributeText(uint32_t attributes);

}  // namespace pack
