// The file and directory halves of a path: pure string rules, on both builds.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "runtime/paths.h"

namespace {
struct PartCase {
  const char* path;
  const char* file;
  const char* directory;
};

const PartCase kCases[] = {
    {"C:\\dir\\file.exe", "file.exe", "C:\\dir\\"},
    {"file.exe", "file.exe", ""},
    {"C:\\dir\\", "", "C:\\dir\\"},
    {"C:/a\\b/c.txt", "c.txt", "C:/a\\b/"},
    {"C:file.txt", "C:file.txt", ""},  // ':' is no separator
    {"\"C:\\My dir\\a.exe\"", "a.exe", "C:\\My dir\\"},
    {"a\\b|c\\d", "d", "a\\"},  // the directory scan stops at '|', the file scan does not
    {"|a\\b", "b", ""},
    {"", "", ""},
    {"\"", "", ""},
    {"\"\"", "", ""},
    {"\"file.exe\" arg", "file.exe", ""},  // a later quotation mark ends the file part
    {"\"C:\\a b\\x.exe\" -y", "x.exe", "C:\\a b\\"},
    {"\\", "", "\\"},
    {"\\\\server\\share\\", "", "\\\\server\\share\\"},
    {"/usr/bin/launcher", "launcher", "/usr/bin/"},
    {"a\"b\\c", "c", "a\"b\\"},  // a quotation mark inside counts only at the start
    {"\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0\\\xF4\xE0\xE9\xEB.exe", "\xF4\xE0\xE9\xEB.exe",
     "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0\\"},  // cp1251 bytes pass unchanged
};
}  // namespace

TEST(PathParts, FileNamePart) {
  for (const PartCase& c : kCases) EXPECT_STREQ(GetFileNamePart(c.path).c_str(), c.file) << c.path;
}

TEST(PathParts, DirectoryPart) {
  for (const PartCase& c : kCases)
    EXPECT_STREQ(GetDirectoryPart(c.path).c_str(), c.directory) << c.path;
}

#if ZIPSTUB_WIN32
// In code page 932 the second byte of ソ and 表 is 0x5C, and that of ポ 0x7C:
// the halves split at characters, not at those bytes. (Run in the Japanese
// locale; the stand-in has no double-byte code page.)
TEST(PathParts, DoubleByteCodePage) {
  ASSERT_EQ(GetACP(), 932u) << "runs in the Japanese locale";
  const PartCase kDoubleByte[] = {
      {"C:\\dir\\\x83\\\x83t\x83g.exe", "\x83\\\x83t\x83g.exe", "C:\\dir\\"},  // ソフト.exe
      {"\x95\\\\x", "x", "\x95\\\\"},                                          // 表\x
      {"C:\\\x95\\", "\x95\\", "C:\\"},                                       // C:\表
      {"\x83|\\a", "a", "\x83|\\"},                                          // ポ\a
      {"\"C:\\\x95\\\\x.exe\"", "x.exe", "C:\\\x95\\\\"},
      {"a\\\xB1\\", "", "a\\\xB1\\"},  // 0xB1, a half-width katakana, stands alone
  };
  for (const PartCase& c : kDoubleByte) {
    EXPECT_STREQ(GetFileNamePart(c.path).c_str(), c.file) << c.path;
    EXPECT_STREQ(GetDirectoryPart(c.path).c_str(), c.directory) << c.path;
  }
}
#endif

TEST(PathParts, NullGivesEmptyNeverNull) {
  String file = GetFileNamePart(nullptr);
  String directory = GetDirectoryPart(nullptr);
  EXPECT_STREQ(file.c_str(), "");
  EXPECT_STREQ(directory.c_str(), "");
  EXPECT_TRUE(file.empty());
  EXPECT_TRUE(directory.empty());
}

TEST(PathParts, DirectoryPlusFileRebuildsAnUnquotedPath) {
  const char* paths[] = {"C:\\x\\y\\z.dll", "rel\\sub/f", "f", "C:\\x\\"};
  for (const char* p : paths) {
    String rebuilt = GetDirectoryPart(p) + GetFileNamePart(p);
    EXPECT_STREQ(rebuilt.c_str(), p);
  }
}
