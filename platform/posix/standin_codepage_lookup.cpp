// ============================================================================
// Look-ups over the measured code page tables. Pure: no POSIX call, so that
// the Windows build's tests can hold them against Windows' own answers.
// ============================================================================
#include <string.h>

#include "platform/posix/standin_codepage_tables.h"

const StandinOemPage* StandinOemPageOf(unsigned page) {
  for (size_t i = 0; i < kStandinOemPageCount; ++i)
    if (kStandinOemPages[i].page == page) return &kStandinOemPages[i];
  return nullptr;
}

const StandinAnsiPage* StandinAnsiPageOf(unsigned page) {
  for (size_t i = 0; i < kStandinAnsiPageCount; ++i)
    if (kStandinAnsiPages[i].page == page) return &kStandinAnsiPages[i];
  return nullptr;
}

StandinLanguage StandinLanguageOf(const char* localeName) {
  const char* name = localeName ? localeName : "";
  size_t n = strcspn(name, "_.@");
  for (size_t i = 0; i < kStandinLanguageCount; ++i) {
    const StandinLanguage& l = kStandinLanguages[i];
    if (strlen(l.language) == n && strncmp(l.language, name, n) == 0) return l;
  }
  return StandinLanguage{"", kStandinFallbackOem, kStandinFallbackAnsi};
}

unsigned StandinUnicodeOf(unsigned codePage, unsigned char byte) {
  if (byte < 0x80) return byte;
  if (const StandinOemPage* oem = StandinOemPageOf(codePage)) return oem->unicode[byte - 0x80];
  if (const StandinAnsiPage* ansi = StandinAnsiPageOf(codePage)) return ansi->unicode[byte - 0x80];
  return 0;
}

unsigned char StandinAnsiByteOf(unsigned ansiPage, unsigned unit, bool* defaulted) {
  *defaulted = false;
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  if (const StandinAnsiPage* p = StandinAnsiPageOf(ansiPage)) {
    for (unsigned i = 0; i < 128; ++i)
      if (p->unicode[i] == unit) return static_cast<unsigned char>(0x80 + i);
    size_t low = 0, high = p->bestFitCount;
    while (low < high) {
      size_t mid = (low + high) / 2;
      if (p->bestFit[mid].unicode < unit)
        low = mid + 1;
      else
        high = mid;
    }
    if (low < p->bestFitCount && p->bestFit[low].unicode == unit) return p->bestFit[low].byte;
  }
  *defaulted = true;
  return '?';
}

unsigned char StandinOemToAnsi(unsigned oemPage, unsigned char byte) {
  if (byte < 0x80) return byte;
  const StandinOemPage* p = StandinOemPageOf(oemPage);
  return p ? p->toAnsi[byte - 0x80] : '?';
}
