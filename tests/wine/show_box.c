/*
 * show_box: shows the message boxes that the environment variable SHOW_BOXES
 * lists, one after the other, then waits SHOW_BOX_SLEEP milliseconds and exits
 * with the code in SHOW_BOX_EXIT (both 0 when unset). It is what box_reader
 * is tested against: a program that gets no arguments, like the stub, whose
 * boxes are known exactly.
 *
 *   SHOW_BOXES = STYLE:TITLEHEX:TEXTHEX[,STYLE:TITLEHEX:TEXTHEX]...
 *
 * STYLE is the MessageBoxA style in hexadecimal; the texts are their bytes in
 * hexadecimal, so that any byte, a line feed or Windows-1251 letters, passes.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

static int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/* Decodes hex digits up to the next ':' or ',' (or the end) into out. */
static const char* Decode(const char* p, char* out, size_t size) {
  size_t n = 0;
  while (p[0] && p[0] != ':' && p[0] != ',') {
    int hi = HexDigit(p[0]), lo = p[1] ? HexDigit(p[1]) : -1;
    if (hi < 0 || lo < 0) break;
    if (n + 1 < size) out[n++] = (char)(hi * 16 + lo);
    p += 2;
  }
  out[n] = '\0';
  return p;
}

int main(void) {
  static char list[16384], title[4096], text[4096];
  const char* p = list;
  DWORD n = GetEnvironmentVariableA("SHOW_BOXES", list, sizeof list);
  if (n >= sizeof list) return 2;
  if (n == 0) list[0] = '\0';
  while (*p) {
    char* end;
    UINT style = (UINT)strtoul(p, &end, 16);
    if (*end != ':') return 2;
    p = Decode(end + 1, title, sizeof title);
    if (*p != ':') return 2;
    p = Decode(p + 1, text, sizeof text);
    MessageBoxA(NULL, text, title, style);
    if (*p == ',') p++;
  }
  n = GetEnvironmentVariableA("SHOW_BOX_SLEEP", list, sizeof list);
  if (n && n < sizeof list) Sleep((DWORD)atoi(list));
  n = GetEnvironmentVariableA("SHOW_BOX_EXIT", list, sizeof list);
  return n && n < sizeof list ? atoi(list) : 0;
}
