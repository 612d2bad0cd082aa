#include "tools/pack/host/dos_time.h"

namespace pack {

uint32_t DosDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1980) return DosDateTime(1980, 1, 1, 0, 0, 0);
  if (year > 2107) return DosDateTime(2107, 12, 31, 23, 59, 58);
  // A leap second (60) would overflow the five bits of the seconds.
  if (second > 59) second = 59;
  uint32_t date = static_cast<uint32_t>(year - 1980) << 9 | static_cast<uint32_t>(month) << 5 |
                  static_cast<uint32_t>(day);
  uint32_t time = static_cast<uint32_t>(hour) << 11 | static_cast<uint32_t>(minute) << 5 |
                  static_cast<uint32_t>(second / 2);
  return date << 16 | time;
}

}  // namespace pack
