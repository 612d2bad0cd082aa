// The refusal rules for entry names, on names as the extraction has them:
// converted to the ANSI code page, '\' as separator, any drive part dropped.
#include <gtest/gtest.h>

#include "package/entry_name.h"

namespace {

struct NameCase {
  const char* name;
  EntryNameVerdict verdict;
};

constexpr unsigned kCyrillic = 1251;
constexpr unsigned kWestern = 1252;

TEST(EntryNames, StepsUpDevicesStreamsAndForbiddenCharactersAreRefused) {
  const NameCase kCases[] = {
      // Ordinary names, also ones that merely look close.
      {"a.txt", kNameFits}, {"dir\\sub\\a.txt", kNameFits}, {"dir\\", kNameFits}, {"", kNameFits},
      {".\\a.txt", kNameFits},  // one dot stays where it is
      {"a..b", kNameFits}, {"..a", kNameFits}, {"a..", kNameFits}, {"...a", kNameFits},
      {"x\\.hidden", kNameFits}, {"\\lead", kNameFits}, {"a\\\\b", kNameFits},  // still below
      {"CONSOLE", kNameFits}, {"CON1", kNameFits}, {"COM10", kNameFits}, {"LPT", kNameFits},
      {"NULL.txt", kNameFits}, {"AUXILIARY.txt", kNameFits}, {"a b", kNameFits},
      {"prn_file", kNameFits}, {"a'b&c;d(e)f[g]h{i}j=k+l,m#n%o@p!q~r`s^t", kNameFits},
      {"\xCF\xE0\xEF\xEA\xE0\\\xD4\xE0\xE9\xEB.txt", kNameFits},  // Cyrillic in 1251
      // Steps up, as Windows reads them: trailing dots and spaces go.
      {"..", kNameClimbs}, {"..\\x", kNameClimbs}, {"a\\..\\..\\x", kNameClimbs},
      {"a\\..", kNameClimbs}, {"../x", kNameClimbs}, {"...", kNameClimbs}, {". .", kNameClimbs},
      {".. ", kNameClimbs}, {" ..", kNameClimbs}, {"a\\... \\x", kNameClimbs},
      {"a\\.. \\x", kNameClimbs},
      // Drives and streams.
      {"C:..\\x", kNameColon}, {"C:x", kNameColon}, {"a.txt:hidden", kNameColon},
      {"dir\\a:b\\c", kNameColon},
      // What no Windows file name holds. A leading quotation mark is skipped
      // by the path helpers as that of a quoted command line, which turned
      // "..\x\ into ..\x\ behind the rules' back.
      {"\"..\\q1\\", kNameForbidden}, {"\"..\\x\\y\\", kNameForbidden}, {"\"x", kNameForbidden},
      {"a\"b", kNameForbidden}, {"a<b", kNameForbidden}, {"a>b", kNameForbidden},
      {"a|b", kNameForbidden}, {"dir|..\\x", kNameForbidden}, {"a?b", kNameForbidden},
      {"*.*", kNameForbidden}, {"a\x01" "b", kNameForbidden}, {"a\tb", kNameForbidden},
      {"a\x1F", kNameForbidden}, {"dir\\\x0A\\x", kNameForbidden},
      // Devices, in any case, with or without an extension.
      {"CON", kNameDevice}, {"con", kNameDevice}, {"Con.txt", kNameDevice},
      {"a\\nul.txt", kNameDevice}, {"NUL .txt", kNameDevice}, {"nul.", kNameDevice},
      {"com1", kNameDevice}, {"COM9.log", kNameDevice}, {"LPT1", kNameDevice},
      {"lpt9.doc", kNameDevice}, {"prn", kNameDevice}, {"aux.c", kNameDevice},
      {"AUX.tar.gz", kNameDevice}, {"CONIN$", kNameDevice}, {"conout$", kNameDevice},
      {"x\\COM5\\y", kNameDevice}, {"Com1 .log", kNameDevice}, {"dir\\CON\\", kNameDevice},
      {"COM0", kNameDevice}, {"lpt0.txt", kNameDevice},
  };
  for (const NameCase& c : kCases)
    EXPECT_EQ(EntryNameCheck(c.name, kCyrillic), c.verdict) << '"' << c.name << '"';
  EXPECT_NE(EntryNameCheck(nullptr, kCyrillic), kNameFits);
  EXPECT_EQ(EntryNameIsSafe("a.txt", kCyrillic), 1);
  EXPECT_EQ(EntryNameIsSafe("a|b", kCyrillic), 0);
}

// COM and LPT with a superscript one, two or three are ports too, where the
// ANSI code page has those digits: the bytes 0xB9, 0xB2 and 0xB3 of 1252 and
// its neighbours. In 1251 the same bytes are Cyrillic letters (¹ is absent,
// 0xB2 is І, 0xB3 is і), and in Greek 1253 0xB9 is no digit.
TEST(EntryNames, SuperscriptPortNumbersAsTheAnsiCodePageReadsThem) {
  struct PortCase {
    const char* name;
    unsigned codePage;
    EntryNameVerdict verdict;
  };
  const PortCase kCases[] = {
      {"COM\xB9", kWestern, kNameDevice}, {"com\xB2.txt", kWestern, kNameDevice},
      {"LPT\xB3", kWestern, kNameDevice}, {"x\\lpt\xB2 .log", kWestern, kNameDevice},
      {"COM\xB2", 1250, kNameFits},       {"COM\xB2", 1253, kNameDevice},
      {"COM\xB9", 1253, kNameFits},       {"COM\xB3", 1257, kNameDevice},
      {"COM\xB9", kCyrillic, kNameFits},  {"COM\xB2", kCyrillic, kNameFits},
      {"LPT\xB3", kCyrillic, kNameFits},  {"COM\xBC", kWestern, kNameFits},  // ¼ is no digit
      {"COM\xB2\xB2", kWestern, kNameFits},
  };
  for (const PortCase& c : kCases)
    EXPECT_EQ(EntryNameCheck(c.name, c.codePage), c.verdict) << '"' << c.name << "\" in " << c.codePage;
}

}  // namespace
