// The packer's own rules, without files: Windows names, case folding, the
// start path, DOS times, code pages, the command line and the archive's
// order. Both builds; the
// code page conversion is the platform's own (iconv, WideCharToMultiByte).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/posix/standin_codepage_tables.h"
#include "tools/pack/host/dos_time.h"
#include "tools/pack/host/host.h"
#include "tools/pack/options.h"
#include "tools/pack/rules/entry_names.h"
#include "tools/pack/host/temporary_name.h"
#include "tools/pack/rules/launcher_codepages.h"
#include "tools/pack/text/printable.h"
#include "tools/pack/text/utf.h"
#include "tools/pack/write/name_order.h"

namespace pack {
namespace {

TEST(PackNames, WhatWindowsCannotHold) {
  // The component in UTF-8 and as the launcher reads it in ANSI code page
  // 1251 (plain ASCII reads the same).
  struct Case { const char* name; const char* view; bool ok; } cases[] = {
      {"hello.exe", nullptr, true},  {"ProgStart.name", nullptr, true}, {".hidden", nullptr, true},
      {"a b", nullptr, true},        {"con", nullptr, false},           {"CON.txt", nullptr, false},
      {"nul", nullptr, false},       {"Com1.log", nullptr, false},      {"lpt9", nullptr, false},
      {"com0", nullptr, false},      {"console", nullptr, true},        {"conin$", nullptr, false},
      {"a:b", nullptr, false},       {"a\\b", nullptr, false},         {"a*b", nullptr, false},
      {"a?b", nullptr, false},       {"a\"b", nullptr, false},          {"a<b", nullptr, false},
      {"a>b", nullptr, false},       {"a|b", nullptr, false},           {"tab\there", nullptr, false},
      {"dot.", nullptr, false},      {"space ", nullptr, false},        {"", nullptr, false},
      {"...", nullptr, false},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xCF\xF0\xE8\xE2\xE5\xF2", true},  // "Привет"
      {"COM\xD0\x86", "COM\xB2", true},  // COMІ: in 1251 0xB2 is a letter
  };
  for (const Case& c : cases)
    EXPECT_EQ(WindowsNameProblem(c.name, c.view ? c.view : c.name, 1251).empty(), c.ok) << c.name;
  // In 1252, the same byte is a superscript two: COM² is a port.
  EXPECT_FALSE(WindowsNameProblem("COM\xC2\xB2", "COM\xB2", 1252).empty());
}

TEST(PackNames, FoldingMatchesWindowsCaseRules) {
  struct Case { const char* a; const char* b; bool same; } cases[] = {
      {"README.txt", "readme.TXT", true},
      {"dir/File", "DIR/file", true},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\xBF\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", true},  // Привет / пРИВЕТ
      {"\xD0\x81", "\xD1\x91", true},   // Ё / ё
      {"\xC3\x89", "\xC3\xA9", true},   // É / é
      {"\xC5\x81", "\xC5\x82", true},   // Ł / ł
      {"\xCE\xA9", "\xCF\x89", true},   // Ω / ω
      {"\xC3\x97", "\xC3\xB7", false},  // × and ÷ are no pair
      {"a", "b", false},
      {"e", "\xC3\xA9", false},         // e and é differ
  };
  for (const Case& c : cases)
    EXPECT_EQ(FoldForWindows(c.a) == FoldForWindows(c.b), c.same) << c.a << " / " << c.b;
}

TEST(PackNames, StartPath) {
  struct Case { const char* start; const char* want; } cases[] = {
      {"app.exe", "app.exe"},       {"bin\\app.exe", "bin/app.exe"}, {"bin/app.exe", "bin/app.exe"},
      {"./bin//app.exe", "bin/app.exe"}, {"bin\\.\\app.exe", "bin/app.exe"},
      {"", nullptr},                {"/app.exe", nullptr},           {"\\app.exe", nullptr},
      {"C:\\app.exe", nullptr},     {"c:app.exe", nullptr},          {"../app.exe", nullptr},
      {"bin/../app.exe", nullptr},  {".", nullptr},                  {"./", nullptr},
  };
  for (const Case& c : cases) {
    std::string name, error;
    bool ok = StartPathToEntryName(c.start, &name, &error);
    EXPECT_EQ(ok, c.want != nullptr) << c.start;
    if (ok && c.want) EXPECT_EQ(name, c.want) << c.start;
    if (!ok) EXPECT_FALSE(error.empty()) << c.start;
  }
}

TEST(PackNames, Utf8RefusesMalformedText) {
  std::u32string text;
  EXPECT_TRUE(DecodeUtf8("a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80", &text));
  EXPECT_EQ(text, (std::u32string{U'a', 0x416, 0x20AC, 0x1F600}));
  EXPECT_EQ(EncodeUtf8(text), "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80");
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xD0", "\xE2\x82"})
    EXPECT_FALSE(DecodeUtf8(bad, &text)) << bad;
}

// UTF-16 from a version resource or from Windows: what it holds must come
// out as valid UTF-8 whatever its units are.
TEST(PackNames, Utf16ComesOutAsValidUtf8) {
  struct Case { std::u16string units; const char* utf8; } cases[] = {
      {u"Ж€", "\xD0\x96\xE2\x82\xAC"},
      {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},                 // a pair
      {{'a', 0xD83D}, "a\xEF\xBF\xBD"},                       // a high half at the end
      {{0xD83D, 'b'}, "\xEF\xBF\xBD" "b"},                    // a high half before no low one
      {{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"},         // the halves the wrong way round
      {{'a', 0, 'b'}, "a"},                                   // up to the first 0
  };
  for (const Case& c : cases) {
    const std::string utf8 = Utf8FromUtf16(c.units);
    EXPECT_EQ(utf8, c.utf8);
    std::u32string points;
    EXPECT_TRUE(DecodeUtf8(utf8, &points)) << utf8;
  }
  EXPECT_EQ(Utf16FromUtf8("a\xD0\x96\xF0\x9F\x98\x80"), (std::u16string{'a', 0x416, 0xD83D, 0xDE00}));
  EXPECT_EQ(Utf16FromUtf8("ab\xFF" "c"), u"ab") << "up to the malformed byte";
}

TEST(PackPrintable, NothingMovesTheCursorAndEveryEscapeReadsBack) {
  struct Case { const char* in; const char* printable; const char* line; } cases[] = {
      {"plain name.txt", "plain name.txt", "plain name.txt"},
      {"C:\\dir\\tmp\\new.txt", "C:\\dir\\tmp\\new.txt", "C:\\dir\\tmp\\new.txt"},
      {"cr\r lf\n tab\t nul", "cr\\x0d lf\\x0a tab\\x09 nul", "cr\\x0d lf\\x0a tab\\x09 nul"},
      {"\x1B[2K\x1B]0;t\x07", "\\x1b[2K\\x1b]0;t\\x07", "\\x1b[2K\\x1b]0;t\\x07"},
      {"del\x7F", "del\\x7f", "del\\x7f"},
      // C1 as characters (UTF-8) and as raw bytes, which are no UTF-8.
      {"csi\xC2\x9B" "2J nel\xC2\x85", "csi\\xc2\\x9b" "2J nel\\xc2\\x85", "csi\\xc2\\x9b" "2J nel\\xc2\\x85"},
      {"raw\x9B" "2J", "raw\\x9b" "2J", "raw\\x9b" "2J"},
      // Not text: a lone continuation byte, a cut sequence, an overlong
      // '/', a surrogate, past U+10FFFF.
      {"\x80|\xD0|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80",
       "\\x80|\\xd0|\\xc0\\xaf|\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80",
       "\\x80|\\xd0|\\xc0\\xaf|\\xed\\xa0\\x80|\\xf4\\x90\\x80\\x80"},
      // Characters stay, whatever their script.
      {"\xD0\x96\xC2\xA0\xE6\x97\xA5\xF0\x9F\x98\x80", "\xD0\x96\xC2\xA0\xE6\x97\xA5\xF0\x9F\x98\x80",
       "\xD0\x96\xC2\xA0\xE6\x97\xA5\xF0\x9F\x98\x80"},
      // Format characters and the line separators, which a terminal hides
      // or obeys: a right-to-left override that makes "report<RLO>txt.exe"
      // show as "reportexe.txt", the zero-width space, joiner and no-break
      // space, the soft hyphen, a tag character (four bytes), U+2028; the
      // characters beside each range stay.
      {"report\xE2\x80\xAEtxt.exe", "report\\xe2\\x80\\xaetxt.exe", "report\\xe2\\x80\\xaetxt.exe"},
      {"a\xE2\x80\x8B" "b\xE2\x80\x8D" "c\xEF\xBB\xBF" "d\xC2\xAD" "e\xF3\xA0\x80\x81" "f\xE2\x80\xA8",
       "a\\xe2\\x80\\x8b" "b\\xe2\\x80\\x8d" "c\\xef\\xbb\\xbf" "d\\xc2\\xad" "e\\xf3\\xa0\\x80\\x81" "f\\xe2\\x80\\xa8",
       "a\\xe2\\x80\\x8b" "b\\xe2\\x80\\x8d" "c\\xef\\xbb\\xbf" "d\\xc2\\xad" "e\\xf3\\xa0\\x80\\x81" "f\\xe2\\x80\\xa8"},
      // U+200A, U+2010 and U+2027 (a space, a hyphen, a dot) and U+FFFC.
      {"\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xEF\xBF\xBC", "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xEF\xBF\xBC",
       "\xE2\x80\x8A\xE2\x80\x90\xE2\x80\xA7\xEF\xBF\xBC"},
      // A backslash that would read as an escape is one itself.
      {"lit\\x1b real\x1B", "lit\\x5cx1b real\\x1b", "lit\\x1b real\\x1b"},
      {"\\x1 \\xg1 \\X1b \\\\x41", "\\x1 \\xg1 \\X1b \\\\x5cx41", "\\x1 \\xg1 \\X1b \\\\x41"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Printable(c.in), c.printable) << c.in;
    EXPECT_EQ(PrintableLine(c.in), c.line) << c.in;
  }
  EXPECT_EQ(Printable(std::string("a\0b", 3)), "a\\x00b");
  EXPECT_EQ(Quoted("a\nb"), "\"a\\x0ab\"");
  // Many lines keep their line feeds; the rest of each line is escaped.
  EXPECT_EQ(PrintableLines("one\x1B\ntwo\rthree\n"), "one\\x1b\ntwo\\x0dthree\n");
  // Bytes of no known charset: all but printable ASCII, the backslash too.
  EXPECT_EQ(HexEscaped("a\\b\x8F\x1B~"), "a\\x5cb\\x8f\\x1b~");
}

TEST(PackTemporaryName, TheFormAndNothingElse) {
  const fs::path out = fs::u8path("out.exe");
  const fs::path name = TemporaryName(out, 0x0123456789ABCDEFu);
  EXPECT_EQ(name.u8string(), ".out.exe.zipstub-0123456789abcdef.tmp");
  EXPECT_TRUE(IsTemporaryNameOf(out, name));
  for (const char* other : {".out.exe.zipstub-0123456789abcde.tmp", ".out.exe.zipstub-0123456789abcdef0.tmp",
                            ".out.exe.zipstub-0123456789ABCDEF.tmp", ".out.exe.zipstub-0123456789abcdeg.tmp",
                            "out.exe.zipstub-0123456789abcdef.tmp", ".out.exe.zipstub-0123456789abcdef.out",
                            ".out.exe.zipstub-1234.out", ".Out.exe.zipstub-0123456789abcdef.tmp",
                            ".out.exe.zipstub-0123456789abcdef.tmp.tmp", ".other.exe.zipstub-0123456789abcdef.tmp"})
    EXPECT_FALSE(IsTemporaryNameOf(out, fs::u8path(other))) << other;
}

TEST(PackTemporaryName, LongNamesAreCutWithinTheirCharacters) {
  // Past 200 characters the output's name is cut, never inside a
  // character: three-byte ones in UTF-8 (POSIX), surrogate pairs (Windows).
  std::string cjk, emoji = "a";
  for (int i = 0; i < 90; ++i) cjk += "\xE6\x97\xA5";
  for (int i = 0; i < 120; ++i) emoji += "\xF0\x9F\x98\x80";
  for (const std::string& utf8 : {std::string(250, 'a'), cjk, emoji}) {
    const fs::path out = fs::u8path(utf8);
    const fs::path name = TemporaryName(out, 42);
    std::string text;
    EXPECT_TRUE(PathToUtf8(name, &text)) << "whole characters only";
    EXPECT_LE(name.native().size(), 1u + 200 + 9 + 16 + 4);
    EXPECT_TRUE(IsTemporaryNameOf(out, name));
    EXPECT_EQ(text.compare(0, 1, "."), 0);
    EXPECT_EQ(utf8.compare(0, text.size() - 1 - 9 - 16 - 4, text, 1, text.size() - 1 - 9 - 16 - 4), 0)
        << "the name's beginning";
  }
}

TEST(PackDosTime, FieldsClampsAndTwoSecondSteps) {
  struct Case { int y, mo, d, h, mi, s; uint32_t want; } cases[] = {
      // 2011-05-06 09:08:28: date (31<<9 | 5<<5 | 6), time (9<<11 | 8<<5 | 14).
      {2011, 5, 6, 9, 8, 28, (31u << 9 | 5u << 5 | 6u) << 16 | (9u << 11 | 8u << 5 | 14u)},
      {2011, 5, 6, 9, 8, 29, (31u << 9 | 5u << 5 | 6u) << 16 | (9u << 11 | 8u << 5 | 14u)},
      {1980, 1, 1, 0, 0, 0, 0x00210000u},
      {1979, 12, 31, 23, 59, 59, 0x00210000u},
      {1970, 1, 1, 0, 0, 0, 0x00210000u},
      {2107, 12, 31, 23, 59, 59, (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)},
      {2108, 1, 1, 0, 0, 0, (127u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)},
      {2016, 12, 31, 23, 59, 60, (36u << 9 | 12u << 5 | 31u) << 16 | (23u << 11 | 59u << 5 | 29u)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DosDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s), c.want) << c.y << "-" << c.mo << "-" << c.d;
}

TEST(PackCodePage, StrictConversion) {
  HostStartup();
  struct Case { const char* utf8; unsigned cp; const char* want; } cases[] = {
      {"hello.txt", 866, "hello.txt"},
      {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 866, "\x8F\xE0\xA8\xA2\xA5\xE2"},  // Привет
      {"\xD0\x81\xD1\x91", 866, "\xF0\xF1"},                      // Ёё
      {"\xC3\xA9", 850, "\x82"},                                  // é
      {"\xC3\xA9", 437, "\x82"},
      {"\xC3\xA9", 866, nullptr},                                 // no é in 866
      {"\xE6\x97\xA5\xE6\x9C\xAC", 866, nullptr},                 // 日本
      {"\xC5\x82", 850, nullptr},                                 // ł: no best fit to 'l'
      {"\xE2\x82\xAC", 437, nullptr},                             // €
      {"\xD0\x9F\xD1\x80\xD0\xB8", 1251, "\xCF\xF0\xE8"},         // the ANSI side: При
  };
  for (const Case& c : cases) {
    std::string out;
    bool ok = EncodeInCodePage(c.utf8, c.cp, &out);
    EXPECT_EQ(ok, c.want != nullptr) << c.utf8 << " in " << c.cp;
    if (ok && c.want) EXPECT_EQ(out, c.want) << c.utf8 << " in " << c.cp;
  }
  EXPECT_TRUE(CodePageAvailable(866));
  EXPECT_TRUE(CodePageAvailable(437));
  EXPECT_FALSE(CodePageAvailable(65001)) << "names are 8-bit";
  EXPECT_FALSE(CodePageAvailable(12345));
  EXPECT_EQ(AnsiCodePageForOem(866), 1251u);
  EXPECT_EQ(AnsiCodePageForOem(437), 1252u);
  EXPECT_EQ(AnsiCodePageForOem(12345), 0u);
}

// Every code page --oem-codepage takes converts on both builds alike: the
// single-byte ones by the tables measured under Wine (every byte that is a
// character there reads back as itself), whatever the host's converter
// holds or lacks; and these rows give the same bytes on both.
TEST(PackCodePage, TheKnownCodePagesConvertAlikeOnBothBuilds) {
  HostStartup();
  for (unsigned page : KnownOemCodePages()) {
    const unsigned ansi = AnsiCodePageForOem(page);
    EXPECT_NE(ansi, 0u) << page;
    for (unsigned p : {page, ansi}) {
      if (p >= 932 && p <= 950) {
        EXPECT_TRUE(CodePageAvailable(p)) << "the host's converter has " << p;
        continue;
      }
      size_t characters = 0;
      for (unsigned b = 0x80; b < 0x100; ++b) {
        std::string text, back;
        if (!CodePageToUtf8(std::string(1, static_cast<char>(b)), p, &text)) continue;
        ++characters;
        EXPECT_TRUE(Utf8ToCodePage(text, p, &back) && back == std::string(1, static_cast<char>(b)))
            << "byte 0x" << std::hex << b << " of " << std::dec << p;
      }
      EXPECT_GE(characters, 100u) << p << " is in the tables";
    }
  }
  struct Case { const char* utf8; unsigned page; const char* want; } cases[] = {
      // Arabic in 720 (no iconv here has it) and in 1256: ملف.
      {"\xD9\x85\xD9\x84\xD9\x81", 720, "\xEA\xE9\xE5"},
      {"\xD9\x85\xD9\x84\xD9\x81", 1256, "\xE3\xE1\xDD"},
      // '%' is itself in 864, as Windows reads it (glibc reads U+066A).
      {"50%.txt", 864, "50%.txt"},
      // 1258: ê and đ have bytes; ệ (Việt), ầ and Õ are their base and tone mark.
      {"\xC3\xAA\xC4\x91", 1258, "\xEA\xF0"},
      {"Vi\xE1\xBB\x87t", 1258, "Vi\xEA\xF2t"},
      {"\xE1\xBA\xA7", 1258, "\xE2\xCC"},
      {"\xC3\x95", 1258, "O\xDE"},
      // ḅ is no Vietnamese letter; 437 has no €.
      {"\xE1\xB8\x85", 1258, nullptr},
      {"\xE2\x82\xAC", 437, nullptr},
  };
  for (const Case& c : cases) {
    std::string out;
    const bool ok = Utf8ToCodePage(c.utf8, c.page, &out);
    EXPECT_EQ(ok, c.want != nullptr) << c.utf8 << " in " << c.page;
    if (ok && c.want) EXPECT_EQ(out, c.want) << c.utf8 << " in " << c.page;
  }
}

// The packer's pairs of Windows' code pages are the ones measured under
// Wine into the stand-in's tables wherever those hold a pair: a language's,
// and an OEM page's own (whose OemToCharA the packer converts names by when
// the launcher's ANSI code page is that pair's).
TEST(PackCodePage, PairsAreTheMeasuredOnes) {
  for (size_t i = 0; i < kStandinLanguageCount; ++i)
    EXPECT_EQ(AnsiCodePageForOem(kStandinLanguages[i].oem), kStandinLanguages[i].ansi) << kStandinLanguages[i].language;
  for (size_t i = 0; i < kStandinOemPageCount; ++i)
    EXPECT_EQ(AnsiCodePageForOem(kStandinOemPages[i].page), kStandinOemPages[i].ansi) << kStandinOemPages[i].page;
}

// --help names the code pages that the packer takes, all of them.
TEST(PackOptions, HelpNamesTheKnownCodePages) {
  const std::string help = UsageText();
  const size_t from = help.find("(default 866): ");
  ASSERT_NE(from, std::string::npos);
  std::vector<unsigned> named;
  for (size_t i = from + 15; i < help.size() && (help[i] != '-' || help[i - 1] != ' ');) {
    if (help[i] >= '0' && help[i] <= '9') {
      size_t end;
      named.push_back(static_cast<unsigned>(std::stoul(help.substr(i), &end)));
      i += end;
    } else {
      ++i;
    }
  }
  EXPECT_EQ(named, KnownOemCodePages());
}

TEST(PackOptions, CommandLine) {
  using V = std::vector<std::string>;
  struct Case { V args; ParseResult want; } cases[] = {
      {{"--stub", "s", "-o", "o", "in"}, ParseResult::kRun},
      {{"--stub=s", "-oo", "in", "more"}, ParseResult::kRun},
      {{"--stub", "s", "--output", "o", "--", "-dash-file"}, ParseResult::kRun},
      {{"--help"}, ParseResult::kHelp},
      {{"--stub", "s", "-h"}, ParseResult::kHelp},
      {{}, ParseResult::kUsageError},
      {{"-o", "o", "in"}, ParseResult::kRun},                                // the installed stub
      {{"--stub=", "-o", "o", "in"}, ParseResult::kUsageError},              // an empty stub name
      {{"--stub", "s", "in"}, ParseResult::kUsageError},                     // no output
      {{"--stub", "s", "-o", "o"}, ParseResult::kUsageError},                // no input
      {{"--stub", "s", "-o"}, ParseResult::kUsageError},                     // no value
      {{"--stub", "s", "--stub", "t", "-o", "o", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--frobnicate", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--oem-codepage", "abc", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--oem-codepage", "0", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--oem-codepage", "70000", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--store=yes", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "-j", "4", "in"}, ParseResult::kRun},
      {{"--stub", "s", "-o", "o", "-j32", "--jobs=1", "in"}, ParseResult::kUsageError},  // twice
      {{"--stub", "s", "-o", "o", "-j", "0", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "-j", "33", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "--jobs", "many", "in"}, ParseResult::kUsageError},
      {{"--stub", "s", "-o", "o", "-j", "-1", "in"}, ParseResult::kUsageError},
  };
  for (const Case& c : cases) {
    Options o;
    std::string error;
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(ParseOptions(c.args, &o, &error), c.want) << joined;
    if (c.want == ParseResult::kUsageError) {
      EXPECT_FALSE(error.empty()) << joined;
      EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    }
  }
  Options o;
  std::string error;
  ASSERT_EQ(ParseOptions({"--stub", "s", "--start", "bin\\a.exe", "--store", "--oem-codepage=850", "-o", "o",
                          "x", "--", "--y"},
                         &o, &error),
            ParseResult::kRun);
  EXPECT_EQ(o.stub, "s");
  EXPECT_TRUE(o.hasStart);
  EXPECT_EQ(o.start, "bin\\a.exe");
  EXPECT_TRUE(o.store);
  EXPECT_EQ(o.oemCodePage, 850u);
  EXPECT_EQ(o.output, "o");
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"x", "--y"}));
  EXPECT_EQ(o.jobs, 0u) << "one thread per processor";
  for (const V& args : {V{"--stub", "s", "-o", "o", "-j", "7", "x"}, V{"--stub", "s", "-o", "o", "-j7", "x"},
                        V{"--stub", "s", "-o", "o", "--jobs=7", "x"}, V{"--stub", "s", "-o", "o", "--jobs", "7", "x"}}) {
    ASSERT_EQ(ParseOptions(args, &o, &error), ParseResult::kRun) << args[4];
    EXPECT_EQ(o.jobs, 7u) << args[4];
  }
}

TEST(PackOrder, ByTheBytesOfTheStoredNamesOnAnyThreads) {
  // The archive's bytes must not depend on -j: whatever the threads, the
  // order is that of one sort, and every entry moves whole with its name.
  std::mt19937 rng(7);
  auto shuffled = [&](std::vector<std::string> names) {
    std::shuffle(names.begin(), names.end(), rng);
    return names;
  };
  auto counted = [](size_t n, const std::string& prefix) {
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back(prefix + std::to_string(i * 7919 % n));
    return names;
  };
  // Names that are prefixes of others, bytes past 0x7F (which sort after
  // ASCII), one long shared prefix, and nearly all names at one end so that
  // the threads' shares come out uneven.
  std::vector<std::string> nested, high, skewed;
  for (size_t i = 0; i < 20000; ++i) nested.push_back(std::string(1 + i % 40, 'a') + std::to_string(i / 40));
  for (size_t i = 0; i < 20000; ++i) high.push_back(std::string(1, static_cast<char>(i % 256)) + std::to_string(i));
  for (size_t i = 0; i < 20000; ++i) skewed.push_back(i < 19990 ? "z/" + std::to_string(i) : std::to_string(i));
  struct Case { const char* what; std::vector<std::string> names; } cases[] = {
      {"none", {}},
      {"one", {"a"}},
      {"a few", {"b/", "a", "b/c", "B", "a/"}},
      {"fewer than one thread sorts", counted(5000, "d/f")},
      {"many", counted(50000, "dir/sub/file")},
      {"prefixes", nested},
      {"high bytes", high},
      {"skewed", skewed},
  };
  for (const Case& c : cases) {
    std::vector<std::string> want = c.names;
    std::sort(want.begin(), want.end());
    for (unsigned threads : {1u, 2u, 3u, 15u}) {
      std::vector<Entry> entries;
      for (const std::string& name : shuffled(c.names)) {
        Entry e;
        e.zipName = name;
        e.name = "of " + name;
        entries.push_back(std::move(e));
      }
      SortByStoredName(&entries, threads);
      ASSERT_EQ(entries.size(), want.size()) << c.what;
      for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(entries[i].zipName, want[i]) << c.what << " on " << threads << " threads, at " << i;
        ASSERT_EQ(entries[i].name, "of " + want[i]) << c.what << " on " << threads << " threads, at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace pack
