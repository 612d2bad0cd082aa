// The string rules of the program launch: the command line that
// CreateProcessA gets and the directory that the shell fallback derives.
#include <gtest/gtest.h>

#include <string.h>

#include "platform/platform.h"
#include "runtime/launch.h"

TEST(BuildCommandLine, QuotesTheFileAndAppendsParametersAfterOneSpace) {
  struct Case { const char* file; const char* parameters; const char* want; } cases[] = {
      // The launcher's own call: empty parameters add no space.
      {"C:\\Temp\\$NokTemp17$\\app.exe", "", "\"C:\\Temp\\$NokTemp17$\\app.exe\""},
      {"C:\\Program Files\\a b.exe", "", "\"C:\\Program Files\\a b.exe\""},
      // Parameters go in unchanged: no quotes, no escaping.
      {"app.exe", "-x \"y z\"", "\"app.exe\" -x \"y z\""},
      {"app.exe", " lead", "\"app.exe\"  lead"},
      // A file that starts with a quote is taken as already quoted.
      {"\"C:\\a b\\app.exe\"", "", "\"C:\\a b\\app.exe\""},
      {"\"app.exe\" -q", "1", "\"app.exe\" -q 1"},
      {"\"", "", "\""},
      // A quote later in the name does not count.
      {"a\"b", "", "\"a\"b\""},
      {"", "", "\"\""},
      {nullptr, nullptr, "\"\""},
      {nullptr, "p", "\"\" p"},
      {"f", nullptr, "\"f\""},
  };
  for (const Case& c : cases) {
    String line = BuildCommandLine(c.file, c.parameters);
    EXPECT_STREQ(line.c_str(), c.want) << (c.file ? c.file : "(null)");
    // Never longer than the buffer the launch reserves for it.
    EXPECT_LE(line.length(), strlen(c.file ? c.file : "") +
                                 strlen(c.parameters ? c.parameters : "") + 3);
  }
}

TEST(DirectoryOfFile, UpToTheLastBackslashAfterTheFirstCharacter) {
  struct Case { const char* file; const char* want; } cases[] = {
      {"C:\\Temp\\$NokTemp1$\\app.exe", "C:\\Temp\\$NokTemp1$\\"},
      {"C:\\Temp\\sub\\", "C:\\Temp\\sub\\"},  // ends with '\': the whole text
      {"a\\b", "a\\"},
      {"ab\\", "ab\\"},
      {"\\\\", "\\\\"},                  // the second '\' is at position 1
      {"\\app.exe", ""},                 // position 0 is never looked at
      {"app.exe", ""},
      {"C:/Temp/app.exe", ""},           // '/' is an ordinary character here
      {"C:/Temp\\x/app.exe", "C:/Temp\\"},
      {"\"C:\\a b\\app.exe\"", "\"C:\\a b\\"},  // a leading quote stays
      {"\\", ""},
      {"x", ""},
      {"", ""},
      {nullptr, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(DirectoryOfFile(c.file).c_str(), c.want) << (c.file ? c.file : "(null)");
}

#if ZIPSTUB_WIN32
// In code page 932 the second byte of 表 (0x95 0x5C) is no backslash.
TEST(DirectoryOfFile, DoubleByteCodePage) {
  ASSERT_EQ(GetACP(), 932u) << "runs in the Japanese locale";
  struct Case { const char* file; const char* want; } cases[] = {
      {"C:\\\x95\\", "C:\\"},
      {"C:\\\x95\\\\x.exe", "C:\\\x95\\\\"},
      {"\x95\\x", ""},
      {"\x95\\\\x", "\x95\\\\"},
  };
  for (const Case& c : cases) EXPECT_STREQ(DirectoryOfFile(c.file).c_str(), c.want) << c.file;
}
#endif
