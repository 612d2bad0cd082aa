// The stand-in's code pages (platform/posix/standin_codepage_tables), as
// Windows answers: the code pages of the locale's language, the character
// of every byte, OemToCharA of every OEM byte and WideCharToMultiByte of
// every unit of the BMP, best fit included. Under Wine the tables are held
// to Windows' own calls, once in each locale of the runs (tests/CMakeLists.txt
// starts one per pair); on Linux the stand-in's calls are held to them in
// each locale in turn. Rows of known answers check both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/platform.h"
#include "platform/posix/standin_codepage_tables.h"

namespace {

const char* LocaleOfTheRun() {
  const char* name = getenv("LC_ALL");
  return name ? name : "";
}

// Every answer of the code page calls in the locale in force, against the
// tables.
void ExpectTheTables(const char* locale) {
  SCOPED_TRACE(locale);
  const StandinLanguage pair = StandinLanguageOf(locale);
  ASSERT_EQ(GetOEMCP(), pair.oem);
  ASSERT_EQ(GetACP(), pair.ansi);
  for (unsigned b = 0x80; b < 0x100; ++b) {
    char in[2] = {static_cast<char>(b), 0}, out[4] = {};
    WCHAR wide[2] = {};
    OemToCharA(in, out);
    EXPECT_EQ(static_cast<unsigned char>(out[0]), StandinOemToAnsi(pair.oem, static_cast<unsigned char>(b)))
        << "OemToCharA of 0x" << std::hex << b;
    EXPECT_EQ(out[1], 0);
    ASSERT_EQ(MultiByteToWideChar(CP_OEMCP, 0, in, 1, wide, 2), 1);
    EXPECT_EQ(wide[0], StandinUnicodeOf(pair.oem, static_cast<unsigned char>(b))) << std::hex << b;
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, in, 1, wide, 2), 1);
    EXPECT_EQ(wide[0], StandinUnicodeOf(pair.ansi, static_cast<unsigned char>(b))) << std::hex << b;
  }
  size_t differ = 0;
  for (unsigned u = 1; u < 0x10000; ++u) {
    WCHAR unit = static_cast<WCHAR>(u);
    char out[4] = {};
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(CP_ACP, 0, &unit, 1, out, sizeof out, nullptr, &usedDefault);
    bool defaulted = false;
    unsigned char want = StandinAnsiByteOf(pair.ansi, u, &defaulted);
    if ((n != 1 || static_cast<unsigned char>(out[0]) != want || (usedDefault != 0) != defaulted) &&
        ++differ <= 10)
      ADD_FAILURE() << "U+" << std::hex << u << " gives " << n << " bytes, 0x"
                    << static_cast<unsigned>(static_cast<unsigned char>(out[0]));
  }
  EXPECT_EQ(differ, 0u);
}

// Known answers, by language.
struct Known {
  const char* language;
  const char* oem;    // OemToCharA of these bytes ...
  const char* ansi;   // ... gives these
  const char16_t* wide;  // WideCharToMultiByte(CP_ACP) of these units ...
  const char* fit;    // ... gives these
};
const Known kKnown[] = {
    // Box drawing and signs of 866 that 1251 lacks, with their best fit;
    // Łódź in 1251; fullwidth dots, solidus and colon; Japanese.
    {"ru", "\xB0\xF9\xFB\xFE\xC9", "-\x95v\xA6\xE3", u"\u0141\u00f3d\u017a", "Lodz"},
    {"ru", "", "", u"\uff0e\uff0e\uff0f\uff1a", "../:"},
    {"ru", "", "", u"\u65e5\u672c", "??"},
    // é, α, ß and ½ of 437 in 1252; 850's ¹ and ß; 852's Ł and ř.
    {"en", "\x82\xE0\xE1\xAB", "\xE9" "a\xDF\xBD", u"\u0141\u00f3d\u017a", "L\xF3" "dz"},
    {"de", "\xFB\xE1", "\xB9\xDF", u"\u0416", "?"},
    {"pl", "\x9D\xFD", "\xA3\xF8", u"\u0141\u00f3d\u017a", "\xA3\xF3" "d\x9F"},
};

void ExpectKnown(const char* locale) {
  const std::string language = std::string(locale).substr(0, std::string(locale).find_first_of("_.@"));
  for (const Known& k : kKnown) {
    if (language != k.language) continue;
    SCOPED_TRACE(std::string(locale) + ": " + k.oem);
    char out[16] = {};
    OemToCharA(k.oem, out);
    EXPECT_STREQ(out, k.ansi);
    int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(k.wide), -1, out, sizeof out,
                                nullptr, nullptr);
    EXPECT_EQ(n, static_cast<int>(strlen(k.fit)) + 1);
    EXPECT_STREQ(out, k.fit);
  }
}

TEST(StandinCodePages, PairsByLanguage) {
  struct PairCase { const char* locale; unsigned oem, ansi; } cases[] = {
      {"ru_RU.UTF-8", 866, 1251}, {"uk_UA", 866, 1251}, {"be_BY.UTF-8", 866, 1251}, {"bg_BG", 866, 1251},
      {"en_US.UTF-8", 437, 1252}, {"en_GB.UTF-8", 437, 1252},
      {"de_DE.UTF-8", 850, 1252}, {"fr_FR", 850, 1252}, {"es_ES", 850, 1252}, {"nb_NO", 850, 1252},
      {"sv", 850, 1252},          {"pt_BR.UTF-8@euro", 850, 1252},
      {"pl_PL.UTF-8", 852, 1250}, {"cs_CZ", 852, 1250}, {"hu_HU", 852, 1250}, {"sq_AL", 852, 1250},
      // Any other language, and no language, has the fallback: English's pair.
      {"ja_JP.UTF-8", 437, 1252}, {"el_GR", 437, 1252}, {"tr_TR", 437, 1252}, {"C", 437, 1252},
      {"C.UTF-8", 437, 1252},     {"", 437, 1252},       {"rus", 437, 1252},
  };
  for (const PairCase& c : cases) {
    StandinLanguage l = StandinLanguageOf(c.locale);
    EXPECT_EQ(l.oem, c.oem) << c.locale;
    EXPECT_EQ(l.ansi, c.ansi) << c.locale;
  }
}

#if ZIPSTUB_WIN32
TEST(StandinCodePages, AsWindowsAnswersInTheLocaleOfTheRun) {
  ExpectTheTables(LocaleOfTheRun());
  ExpectKnown(LocaleOfTheRun());
}
#else
TEST(StandinCodePages, AsTheTablesSayInEveryLocale) {
  const std::string saved = LocaleOfTheRun();
  const bool had = getenv("LC_ALL") != nullptr;
  for (const char* locale : {"en_US.UTF-8", "de_DE.UTF-8", "pl_PL.UTF-8", "ru_RU.UTF-8", "C"}) {
    setenv("LC_ALL", locale, 1);
    ExpectTheTables(locale);
    ExpectKnown(locale);
  }
  if (had)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
}
#endif

}  // namespace
