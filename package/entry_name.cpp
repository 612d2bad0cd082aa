// ============================================================================
// The refusal rules for entry names. Pure string logic, so the fuzzer and the
// tests of both builds see exactly what the launcher decides.
//
// Windows drops trailing dots and spaces from every path component, so "..."
// and ".. " climb like ".." does, and "nul.txt " or "CON .txt" still name a
// device. The rules therefore look at a component as Windows will read it.
// ============================================================================
#include "package/entry_name.h"

#include <stddef.h>

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The component only of dots and spaces, with two dots or more.
bool ClimbsUp(const char* begin, const char* end) {
  int dots = 0;
  for (const char* p = begin; p < end; ++p) {
    if (*p == '.')
      ++dots;
    else if (*p != ' ')
      return false;
  }
  return dots >= 2;
}

bool SameUpper(const char* begin, const char* end, const char* name) {
  const char* p = begin;
  for (; p < end && *name; ++p, ++name)
    if (Upper(*p) != *name) return false;
  return p == end && !*name;
}

// The device is named by what stands before the first dot, without the
// spaces that Windows drops at its end.
bool NamesDevice(const char* begin, const char* end) {
  const char* stem = begin;
  while (stem < end && *stem != '.') ++stem;
  while (stem > begin && stem[-1] == ' ') --stem;
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices)
    if (SameUpper(begin, stem, device)) return true;
  if (stem - begin == 4 && stem[-1] >= '1' && stem[-1] <= '9' &&
      (SameUpper(begin, stem - 1, "COM") || SameUpper(begin, stem - 1, "LPT")))
    return true;
  return false;
}

bool HasColon(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p)
    if (*p == ':') return true;
  return false;
}
}  // namespace

int EntryNameIsSafe(const char* name) {
  if (!name) return 0;
  const char* begin = name;
  for (;;) {
    const char* end = begin;
    while (*end && !IsSeparator(*end)) ++end;
    if (end > begin &&
        (ClimbsUp(begin, end) || HasColon(begin, end) || NamesDevice(begin, end)))
      return 0;
    if (!*end) return 1;
    begin = end + 1;
  }
}
