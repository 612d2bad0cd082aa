// The rules of --list, --verify and --extract, without files: names as
// the launcher turns them into paths, the canonical form of a relative path, the start line
// and the program chosen, times and attributes in words, the command line
// of the modes. Both builds; code page conversion is the platform's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_facts.h"
#include "host.h"
#include "json_writer.h"
#include "launcher_names.h"
#include "options.h"
#include "start_choice.h"

namespace pack {
namespace {

TEST(ViewNames, CanonicalRelative) {
  struct Case { const char* in; const char* want; } cases[] = {
      {"a\\b.txt", "a\\b.txt"},      {"a/b.txt", "a\\b.txt"},       {"a//b", "a\\b"},
      {".\\a\\.\\b", "a\\b"},        {"a.\\b. ", "a\\b"},           {"dir/", "dir\\"},
      {"a\\x\\..\\b", "a\\b"},       {"\\lead", "lead"},            {"..", nullptr},
      {"a\\..\\..\\b", nullptr},     {"", ""},                      {"b \\a", "b \\a"},
      // As Windows reads it: only the last component loses its spaces.
      {". . \\a", ". . \\a"},
  };
  for (const Case& c : cases) {
    std::string out;
    bool ok = CanonicalRelative(c.in, &out);
    EXPECT_EQ(ok, c.want != nullptr) << c.in;
    if (ok && c.want) EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(ViewNames, AsTheLauncherWritesThem) {
  HostStartup();
  // stored bytes, OEM code page, path written (nullptr: refused), problem words, directory
  struct Case { std::string stored; unsigned oem; const char* path; const char* problem; bool directory; } cases[] = {
      {"dir/sub/a.txt", 866, "dir\\sub\\a.txt", nullptr, false},
      {"dir/", 866, "dir\\", nullptr, true},
      {"C:\\x\\a.txt", 866, "x\\a.txt", nullptr, false},
      {"C:\\x\\", 866, "x\\", nullptr, true},
      {"a.\\b.txt", 866, "a\\b.txt", nullptr, false},
      {"\x8F\xA0\xAF\xAA\xA0/\x94\xA0\xA9\xAB.txt", 866,  // Папка/Файл.txt
       "\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0\\\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt", nullptr, false},
      {"\x82t\x82.txt", 850, "\xC3\xA9t\xC3\xA9.txt", nullptr, false},  // été
      {"\xCE.txt", 866, nullptr, "code page 1251 lacks", false},        // a box-drawing character
      {"COM\xFD.txt", 437, nullptr, "device", false},                   // COM² in 437, a port in 1252
      {"COM\xFD.txt", 866, "COM\xC2\xA4.txt", nullptr, false},          // ¤ in 866: a letter
      {"../x", 866, nullptr, "leads out", false},
      {"a/../../x", 866, nullptr, "leads out", false},
      {".. /x", 866, nullptr, "leads out", false},
      {"C:..\\x", 866, nullptr, "':'", false},
      {"a.txt:s", 866, nullptr, "':'", false},
      {"a/nul.txt", 866, nullptr, "device", false},
      {"a?b", 866, nullptr, "character", false},
      {".", 866, nullptr, "work directory itself", false},
      {std::string(500, 'n'), 866, nullptr, "500 bytes", false},
      {std::string(300, 'n'), 866, nullptr, "too long below any work directory", false},
      // In 932 a second byte 0x5C or 0x7C is neither '\\' nor '|': 表.txt, ポ\十.txt.
      {"\x95\\.txt", 932, "\xE8\xA1\xA8.txt", nullptr, false},
      {"\x83|/\x8F\\.txt", 932, "\xE3\x83\x9D\\\xE5\x8D\x81.txt", nullptr, false},
  };
  for (const Case& c : cases) {
    LauncherName n = ResolveLauncherName(c.stored, c.oem);
    if (c.path) {
      EXPECT_EQ(n.problem, "") << c.stored;
      EXPECT_EQ(n.path, c.path) << c.stored;
      EXPECT_EQ(n.directory, c.directory) << c.stored;
    } else {
      EXPECT_NE(n.problem.find(c.problem), std::string::npos) << c.stored << ": " << n.problem;
    }
  }
  // Names that Windows takes for one file fold alike.
  EXPECT_EQ(ResolveLauncherName("Read.Me", 866).folded, ResolveLauncherName("READ.ME", 866).folded);
}

TEST(ViewNames, PathReachCountsTheRemovalsSearch) {
  LauncherName file = ResolveLauncherName("d/f", 866), dir = ResolveLauncherName("d/", 866);
  EXPECT_EQ(PathReach(file, 100), 100u + 5u);  // "d\*.*" is longer than "d\f"
  EXPECT_EQ(PathReach(dir, 100), 100u + 5u);   // "d\" and "*.*"
  LauncherName longer = ResolveLauncherName("d/file.txt", 866);
  EXPECT_EQ(PathReach(longer, 100), 110u);
}

TEST(ViewStart, FirstLine) {
  struct Case { std::string data, want; } cases[] = {
      {"a.exe", "a.exe"},        {"a.exe\r\nb", "a.exe"}, {"a.exe\nb", "a.exe"},
      {"a.exe\rb", "a.exe"},     {std::string("a\0b", 3), "a"}, {"\r\na.exe", ""}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstLine(c.data), c.want) << c.data;
}

TEST(ViewStart, ChoosesAsTheLauncher) {
  HostStartup();
  auto item = [](const char* stored, uint64_t size) {
    TreeItem t;
    t.name = ResolveLauncherName(stored, 866);
    t.directory = t.name.directory;
    t.size = size;
    return t;
  };
  const std::vector<TreeItem> tree = {item("ProgStart.name", 9), item("bin/App.exe", 10), item("empty.exe", 0),
                                      item("Packed.exe", 5)};
  // start data, own name, program, by the line, problem expected
  struct Case { std::string start; const char* own; const char* program; bool byLine; bool problem; } cases[] = {
      {"bin\\App.exe\r\n", "packed.exe", "bin\\App.exe", true, false},
      {"BIN/app.EXE", "packed.exe", "BIN\\app.EXE", true, false},
      {"empty.exe", "packed.exe", "packed.exe", false, true},
      {"bin", "packed.exe", "packed.exe", false, true},
      {"..\\up.exe", "packed.exe", "packed.exe", false, true},
      {"", "PACKED.EXE", "PACKED.EXE", false, true},
  };
  for (const Case& c : cases) {
    StartChoice s = ChooseStartProgram(tree, c.start, c.own, WindowsRules(866));
    EXPECT_TRUE(s.startFile);
    EXPECT_EQ(s.program, c.program) << c.start;
    EXPECT_EQ(s.byLine, c.byLine) << c.start;
    EXPECT_EQ(!s.problem.empty(), c.problem) << c.start << ": " << s.problem;
  }
  // Without a start file: the packed file's own name, found without regard
  // to case, and a note that renaming changes it.
  const std::vector<TreeItem> bare = {item("Packed.exe", 5), item("dir/", 0)};
  StartChoice s = ChooseStartProgram(bare, "", "packed.exe", WindowsRules(866));
  EXPECT_FALSE(s.startFile);
  EXPECT_TRUE(s.programFound);
  EXPECT_EQ(s.problem, "");
  EXPECT_NE(s.note, "");
  EXPECT_NE(ChooseStartProgram(bare, "", "other.exe", WindowsRules(866)).problem, "");
  EXPECT_NE(ChooseStartProgram(bare, "", "dir", WindowsRules(866)).problem, "");
}

TEST(ViewFacts, TimesAndAttributes) {
  // 2011-05-06 09:08:28
  const uint32_t dos = (31u << 9 | 5u << 5 | 6u) << 16 | (9u << 11 | 8u << 5 | 14u);
  EXPECT_EQ(StoredTimeText(dos), "2011-05-06 09:08:28");
  WallClock c;
  ASSERT_TRUE(WrittenTime(dos, &c));
  EXPECT_EQ(WallClockText(c), "2011-05-06 09:08");
  EXPECT_FALSE(WrittenTime((31u << 9 | 0u << 5 | 6u) << 16, &c)) << "month 0";
  EXPECT_FALSE(WrittenTime((60u << 9 | 1u << 5 | 1u) << 16, &c)) << "2040: beyond the launcher's dates";
  EXPECT_EQ(AttributeText(0x20), "----A");
  EXPECT_EQ(AttributeText(0x21), "R---A");
  EXPECT_EQ(AttributeText(0x10), "---D-");
  EXPECT_EQ(AttributeText(0x81A40020), "----A 81a40020");
  EXPECT_EQ(MethodName(8), "Deflate");
  EXPECT_EQ(MethodName(12), "method 12");
  EXPECT_EQ(JsonQuoted("a\"b\\c\n\xD0\x96"), "\"a\\\"b\\\\c\\u000a\xD0\x96\"");
  // DEL and C1 controls as escapes that read back the same; other
  // characters from U+0080 on stay as they are.
  EXPECT_EQ(JsonQuoted("\x7F|\xC2\x9B[2J|\xC2\xA0|\xC2\x80"), "\"\\u007f|\\u009b[2J|\xC2\xA0|\\u0080\"");
}

TEST(ViewOptions, Modes) {
  using V = std::vector<std::string>;
  struct Case { V args; ParseResult want; Mode mode; } cases[] = {
      {{"--list", "p.exe"}, ParseResult::kRun, Mode::kList},
      {{"--list", "--json", "p.exe"}, ParseResult::kRun, Mode::kList},
      {{"--verify", "--oem-codepage", "437", "p.exe"}, ParseResult::kRun, Mode::kVerify},
      {{"--extract", "p.exe", "dir"}, ParseResult::kRun, Mode::kExtract},
      {{"--list"}, ParseResult::kUsageError, Mode::kList},
      {{"--extract", "p.exe"}, ParseResult::kUsageError, Mode::kExtract},
      {{"--verify", "a", "b"}, ParseResult::kUsageError, Mode::kVerify},
      {{"--list", "--verify", "p.exe"}, ParseResult::kUsageError, Mode::kList},
      {{"--verify", "--json", "p.exe"}, ParseResult::kUsageError, Mode::kVerify},
      {{"--list", "-o", "x", "p.exe"}, ParseResult::kUsageError, Mode::kList},
      {{"--list=x", "p.exe"}, ParseResult::kUsageError, Mode::kPack},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error, joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseOptions(c.args, &o, &error), c.want) << joined;
    if (c.want == ParseResult::kRun) EXPECT_EQ(o.mode, c.mode) << joined;
    else EXPECT_FALSE(error.empty()) << joined;
  }
}

}  // namespace
}  // namespace pack
