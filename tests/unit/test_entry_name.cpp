// The refusal rules for entry names, on names as the extraction has them:
// converted to the ANSI code page, '\' as separator, any drive part dropped;
// and the split of a converted name into what it names. Both read the name
// a character at a time in the ANSI code page they are given.
#include <gtest/gtest.h>

#include <string>

#include "package/entry_name.h"
#include "package/entry_path.h"

namespace {

struct NameCase {
  const char* name;
  EntryNameVerdict verdict;
};

constexpr unsigned kCyrillic = 1251;
constexpr unsigned kWestern = 1252;

// A name as one ANSI code page reads it.
struct CodePageCase {
  const char* name;
  unsigned codePage;
  EntryNameVerdict verdict;
};

template <size_t N>
void ExpectVerdicts(const CodePageCase (&cases)[N]) {
  for (const CodePageCase& c : cases)
    EXPECT_EQ(EntryNameCheck(c.name, c.codePage), c.verdict) << '"' << c.name << "\" in " << c.codePage;
}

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
  const CodePageCase kCases[] = {
      {"COM\xB9", kWestern, kNameDevice}, {"com\xB2.txt", kWestern, kNameDevice},
      {"LPT\xB3", kWestern, kNameDevice}, {"x\\lpt\xB2 .log", kWestern, kNameDevice},
      {"COM\xB2", 1250, kNameFits},       {"COM\xB2", 1253, kNameDevice},
      {"COM\xB9", 1253, kNameFits},       {"COM\xB3", 1257, kNameDevice},
      {"COM\xB9", kCyrillic, kNameFits},  {"COM\xB2", kCyrillic, kNameFits},
      {"LPT\xB3", kCyrillic, kNameFits},  {"COM\xBC", kWestern, kNameFits},  // ¼ is no digit
      {"COM\xB2\xB2", kWestern, kNameFits},
  };
  ExpectVerdicts(kCases);
}

// In a double-byte code page the second byte of a character may be 0x5C or
// 0x7C, which is neither '\\' nor '|'; read a byte at a time, as in 1252,
// the same bytes are. 表 is 0x95 0x5C in 932, ポ 0x83 0x7C, 能 0x94 0x5C.
TEST(EntryNames, DoubleByteCodePagesAreReadACharacterAtATime) {
  const CodePageCase kCases[] = {
      {"\x95\\.txt", 932, kNameFits},          {"\x95\\.txt", kWestern, kNameFits},
      {"\x95\\..\\x", 932, kNameFits},         {"\x95\\..\\x", kWestern, kNameClimbs},
      {"\x83|.txt", 932, kNameFits},            {"\x83|.txt", kWestern, kNameForbidden},
      {"\x83|.txt", 936, kNameFits},            {"\x83|.txt", 949, kNameFits},
      {"\x83|.txt", 950, kNameFits},            {"\x83|.txt", kCyrillic, kNameForbidden},
      {"\x94\\CON", 932, kNameFits},           {"\x94\\CON", kWestern, kNameDevice},
      // Real separators and refused characters still count between them.
      {"\x95\\\\..\\x", 932, kNameClimbs},     {"\x95\\|x", 932, kNameForbidden},
      {"\x95\\\\CON.txt", 932, kNameDevice},     {"\x95\\:x", 932, kNameColon},
      // 0xA1 to 0xDF are single-byte katakana in 932, lead bytes elsewhere.
      {"\xB1|", 932, kNameForbidden},           {"\xB1|", 936, kNameFits},
      // A lead byte before the end is a character of its own.
      {"a\x95", 932, kNameFits},                {"..\x95", 932, kNameFits},
  };
  ExpectVerdicts(kCases);
}

// The split of a converted name: '/' made '\\', a drive part up to the first
// ":\\" dropped (paths kept), the directory part up to the last separator,
// a directory entry ending with one. In 932 a second byte 0x5C is none of
// these; in a single-byte code page the same bytes split as before.
TEST(EntryPaths, SplitByCharacters) {
  struct SplitCase {
    const char* converted;
    int keepPaths;
    unsigned codePage;
    const char* name;       // what stays of the converted text
    size_t directoryLength;
    bool isDirectory;
  };
  const SplitCase kCases[] = {
      {"dir/sub/a.txt", 1, kWestern, "dir\\sub\\a.txt", 8, false},
      {"a.txt", 1, kWestern, "a.txt", 0, false},
      {"dir/", 1, kWestern, "dir\\", 4, true},
      {"dir/", 2, kWestern, "dir\\", 4, false},
      {"C:\\x\\a.txt", 1, kWestern, "x\\a.txt", 2, false},
      {"C:/x/", 1, kWestern, "x\\", 2, true},
      {"C:\\", 1, kWestern, "", 0, true},
      {"a:\\b:\\c", 1, kWestern, "b:\\c", 3, false},  // only the first ":\\"
      {"dir/sub/a.txt", 0, kWestern, "a.txt", 0, false},
      {"C:\\x\\", 0, kWestern, "", 0, false},
      // 表.txt, 表/能.txt, ソフト.exe, and a name ending in 表.
      {"\x95\\.txt", 1, 932, "\x95\\.txt", 0, false},
      {"\x95\\.txt", 1, kWestern, "\x95\\.txt", 2, false},
      {"\x95\\/\x94\\.txt", 1, 932, "\x95\\\\\x94\\.txt", 3, false},
      {"\x95\\/\x94\\.txt", 0, 932, "\x94\\.txt", 0, false},
      {"\x83\\\x83t\x83g.exe", 0, 932, "\x83\\\x83t\x83g.exe", 0, false},
      {"\x83\\\x83t\x83g.exe", 0, kWestern, "\x83t\x83g.exe", 0, false},
      {"dir/\x95\\", 1, 932, "dir\\\x95\\", 4, false},
      {"dir/\x95\\", 1, kWestern, "dir\\\x95\\", 6, true},
      {"C:\x95\\x", 1, 932, "C:\x95\\x", 0, false},  // no ":\\" there
  };
  for (const SplitCase& c : kCases) {
    std::string text = c.converted;
    EntryPath p = SplitEntryName(&text[0], c.keepPaths, c.codePage);
    SCOPED_TRACE(std::string(c.converted) + " flag " + std::to_string(c.keepPaths) + " in " +
                 std::to_string(c.codePage));
    EXPECT_EQ(std::string(p.name, p.length), c.name);
    EXPECT_EQ(p.name + p.length, text.c_str() + text.size()) << "the name runs to the end";
    EXPECT_EQ(p.directoryLength, c.directoryLength);
    EXPECT_EQ(p.isDirectory, c.isDirectory);
  }
}

}  // namespace
