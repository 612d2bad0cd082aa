#include "tools/pack/view/entry_facts.h"

#include <stdio.h>

#include "runtime/dates.h"

namespace pack {

namespace {

// As minizip takes the stamp apart: the month is counted from 1 here, and a
// stored 0 gives the launcher a month it cannot compose.
void Split(uint32_t dos, int* y, int* mo, int* d, int* h, int* mi, int* s) {
  uint32_t date = dos >> 16, time = dos & 0xFFFF;
  *d = static_cast<int>(date & 31);
  *mo = static_cast<int>(date >> 5 & 15);
  *y = static_cast<int>((date >> 9) + 1980);
  *h = static_cast<int>(time >> 11);
  *mi = static_cast<int>(time >> 5 & 63);
  *s = static_cast<int>((time & 31) * 2);
}

}  // namespace

std::string StoredTimeText(uint32_t dos) {
  int y, mo, d, h, mi, s;
  Split(dos, &y, &mo, &d, &h, &mi, &s);
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
  return text;
}

bool WrittenTime(uint32_t dos, WallClock* c) {
  int s;
  Split(dos, &c->year, &c->month, &c->day, &c->hour, &c->minute, &s);
  return ComposeDate(c->year, c->month, c->day, c->hour, c->minute, 0) >= 0;
}

std::string WallClockText(const WallClock& c) {
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", c.year, c.month, c.day, c.hour, c.minute);
  return text;
}

std::string MethodName(uint32_t method) {
  if (method == 0) return "stored";
  if (method == 8) return "Deflate";
  return "method " + std::to_string(method);
}

std::string AttributeText(uint32_t a) {
  std::string letters;
  letters += a & 0x01 ? 'R' : '-';
  letters += a & 0x02 ? 'H' : '-';
  letters += a & 0x04 ? 'S' : '-';
  letters += a & 0x10 ? 'D' : '-';
  letters += a & 0x20 ? 'A' : '-';
  if (a & ~0x37u) {
    char hex[16];
    snprintf(hex, sizeof hex, " %08x", a);
    letters += hex;
  }
  return letters;
}

}  // namespace pack
