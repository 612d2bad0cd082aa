// The stand-in's code pages, as Windows' own calls answered under Wine
// (measured by tools/codepages/make_codepage_tables.py into
// standin_codepage_tables.cpp), and the look-ups over them. Pure data and
// pure functions: the Windows build's tests hold them against the real calls.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The OEM and ANSI code pages that Windows pairs with a language.
struct StandinLanguage {
  const char* language;  // as a locale name begins: "de", "pl", "ru", ...
  unsigned oem, ansi;
};
// One character of the BMP that WideCharToMultiByte writes as a byte that
// stands for another character (its best fit), rather than as '?'.
struct StandinBestFit {
  uint16_t unicode;
  unsigned char byte;
};
struct StandinOemPage {
  unsigned page, ansi;            // the OEM code page and the ANSI one it goes with
  const uint16_t* unicode;        // the character of each byte from 0x80
  const unsigned char* toAnsi;    // OemToCharA of each byte from 0x80
};
struct StandinAnsiPage {
  unsigned page;
  const uint16_t* unicode;        // the character of each byte from 0x80
  const StandinBestFit* bestFit;  // by rising Unicode value
  size_t bestFitCount;
};

extern const StandinLanguage kStandinLanguages[];
extern const size_t kStandinLanguageCount;
extern const StandinOemPage kStandinOemPages[];
extern const size_t kStandinOemPageCount;
extern const StandinAnsiPage kStandinAnsiPages[];
extern const size_t kStandinAnsiPageCount;

// ---- Look-ups (standin_codepage_lookup.cpp) ------------------------------------
// What any other language gets: English's pair, which Windows also gives a
// locale it does not know.
constexpr unsigned kStandinFallbackOem = 437;
constexpr unsigned kStandinFallbackAnsi = 1252;

// The table of one code page; nullptr for a code page the tables lack.
const StandinOemPage* StandinOemPageOf(unsigned page);
const StandinAnsiPage* StandinAnsiPageOf(unsigned page);
// The pair of the language that a locale name ("pl_PL.UTF-8", "de", "C")
// begins with; the fallback for a language not in the table.
StandinLanguage StandinLanguageOf(const char* localeName);
// The character of a byte in one of the tables' code pages (ASCII below
// 0x80); 0 for a code page the tables lack.
unsigned StandinUnicodeOf(unsigned codePage, unsigned char byte);
// The byte WideCharToMultiByte writes for one UTF-16 unit in an ANSI code
// page of the tables: the byte of that character, else its best fit, else
// '?' (a surrogate, half of a pair, is '?' too). defaulted says which.
unsigned char StandinAnsiByteOf(unsigned ansiPage, unsigned unit, bool* defaulted);
// OemToCharA of one byte, for an OEM code page of the tables.
unsigned char StandinOemToAnsi(unsigned oemPage, unsigned char byte);
