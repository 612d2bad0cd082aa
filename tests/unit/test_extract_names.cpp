// The refusal rules for entry names, on names as the extraction has them:
// converted to the ANSI code page, '\' as separator, any drive part dropped.
#include <gtest/gtest.h>

#include "package/entry_name.h"

namespace {

struct NameCase {
  const char* name;
  int safe;
};

TEST(EntryNames, StepsUpDevicesAndStreamsAreRefused) {
  const NameCase kCases[] = {
      // Ordinary names, also ones that merely look close.
      {"a.txt", 1}, {"dir\\sub\\a.txt", 1}, {"dir\\", 1}, {"", 1},
      {".\\a.txt", 1},       // one dot stays where it is
      {"a..b", 1}, {"..a", 1}, {"a..", 1}, {"...a", 1}, {"x\\.hidden", 1},
      {"\\lead", 1}, {"a\\\\b", 1},  // still below the destination
      {"CONSOLE", 1}, {"CON1", 1}, {"COM0", 1}, {"COM10", 1}, {"LPT", 1}, {"NULL.txt", 1},
      {"AUXILIARY.txt", 1}, {"a b", 1}, {"prn_file", 1},
      {"\xCF\xE0\xEF\xEA\xE0\\\xD4\xE0\xE9\xEB.txt", 1},  // Cyrillic in 1251
      // Steps up, as Windows reads them: trailing dots and spaces go.
      {"..", 0}, {"..\\x", 0}, {"a\\..\\..\\x", 0}, {"a\\..", 0}, {"../x", 0},
      {"...", 0}, {". .", 0}, {".. ", 0}, {" ..", 0}, {"a\\... \\x", 0}, {"a\\.. \\x", 0},
      // Drives and streams.
      {"C:..\\x", 0}, {"C:x", 0}, {"a.txt:hidden", 0}, {"dir\\a:b\\c", 0},
      // Devices, in any case, with or without an extension.
      {"CON", 0}, {"con", 0}, {"Con.txt", 0}, {"a\\nul.txt", 0}, {"NUL .txt", 0},
      {"nul.", 0}, {"com1", 0}, {"COM9.log", 0}, {"LPT1", 0}, {"lpt9.doc", 0}, {"prn", 0},
      {"aux.c", 0}, {"AUX.tar.gz", 0}, {"CONIN$", 0}, {"conout$", 0}, {"x\\COM5\\y", 0},
      {"Com1 .log", 0}, {"dir\\CON\\", 0},
  };
  for (const NameCase& c : kCases) EXPECT_EQ(EntryNameIsSafe(c.name), c.safe) << '"' << c.name << '"';
  EXPECT_EQ(EntryNameIsSafe(nullptr), 0);
}

}  // namespace
