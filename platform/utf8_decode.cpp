#include "platform/utf8_decode.h"

int Utf8Character(const unsigned char* text, uint32_t* character) {
  uint32_t c = text[0];
  // The lead byte tells the length; 0x80 to 0xC1 and 0xF5 on lead nothing
  // but continuations, overlong forms and values beyond U+10FFFF.
  const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  if ((c >= 0x80 && c < 0xC2) || c > 0xF4) return 0;
  if (extra) c &= 0x3Fu >> extra;
  for (int i = 1; i <= extra; ++i) {
    if ((text[i] & 0xC0) != 0x80) return 0;
    c = c << 6 | (text[i] & 0x3Fu);
  }
  static const uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  *character = c;
  return extra + 1;
}

size_t Utf8ToUtf16(const char* utf8, uint16_t* wide, size_t room) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  size_t n = 0;
  for (;;) {
    uint32_t c;
    const int length = Utf8Character(p, &c);
    if (!length) return 0;
    p += length;
    if (c >= 0x10000) {
      if (n + 1 >= room) return 0;
      c -= 0x10000;
      wide[n++] = static_cast<uint16_t>(0xD800 + (c >> 10));
      c = 0xDC00 + (c & 0x3FF);
    }
    if (n >= room) return 0;
    wide[n++] = static_cast<uint16_t>(c);
    if (c == 0) return n;
  }
}
