// ============================================================================
// user32's calls on the characters of the ANSI code page, over the
// stand-in's code pages (kernel32_codepages.cpp: GetACP).
// ============================================================================
#include "platform/lead_bytes.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

// Windows steps over the two bytes of a double-byte character together; the
// stand-in's code pages have none, but the rule is the one the launcher's
// own shared code keeps.
BOOL IsDBCSLeadByte(BYTE b) { return IsAnsiLeadByte(GetACP(), b); }

// A byte below kLowestLeadByte is a character of its own in every code
// page: over those (most paths hold nothing else) the locale is not asked,
// whose look-up scans the environment.
LPSTR CharNextA(LPCSTR text) {
  if (!*text) return const_cast<LPSTR>(text);
  if (static_cast<unsigned char>(*text) < kLowestLeadByte) return const_cast<LPSTR>(text + 1);
  return const_cast<LPSTR>(text + AnsiCharBytes(text, GetACP()));
}

LPSTR CharPrevA(LPCSTR start, LPCSTR current) {
  const char* p = start;
  while (p + 1 < current && static_cast<unsigned char>(*p) < kLowestLeadByte) ++p;
  if (p + 1 < current) {
    const unsigned ansi = GetACP();
    for (const char* next; (next = p + AnsiCharBytes(p, ansi)) < current;) p = next;
  }
  return const_cast<LPSTR>(p);
}
