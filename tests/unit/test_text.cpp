// The shared string operations, on both builds.
#include <gtest/gtest.h>

#include <string>

#include "runtime/text.h"

TEST(Text, LengthCountsBytesAndNullIsEmpty) {
  EXPECT_EQ(TextLength(nullptr), 0u);
  EXPECT_EQ(TextLength(""), 0u);
  EXPECT_EQ(TextLength("\xCF\xF0"), 2u);
}

TEST(Text, RightClampsN) {
  struct Case { const char* text; int64_t n; const char* want; } cases[] = {
      {"abcdef", 2, "ef"}, {"abcdef", 0, ""}, {"abcdef", -3, ""},
      {"abcdef", 6, "abcdef"}, {"abcdef", 99, "abcdef"}, {nullptr, 2, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(TextRight(c.text, c.n).c_str(), c.want) << c.n;
}

TEST(Text, FindCountsFromOneAndStartsAtStart) {
  struct Case { const char* text; const char* what; size_t start; size_t want; } cases[] = {
      {"a:\\b:\\c", ":\\", 1, 2}, {"a:\\b:\\c", ":\\", 3, 5}, {"a:\\b:\\c", ":\\", 6, 0},
      {"abc", "", 1, 0},          {"abc", "abcd", 1, 0},     {"abc", "C", 1, 0},
      {nullptr, "a", 1, 0},       {"abc", "a", 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextFind(c.text, c.what, c.start), c.want) << (c.text ? c.text : "(null)") << " " << c.start;
}

TEST(Text, ReplaceSameLengthInPlace) {
  String s("a/b/c//");
  TextReplaceSame(s, "/", "\\");
  EXPECT_STREQ(s.c_str(), "a\\b\\c\\\\");
  String t("abab");
  TextReplaceSame(t, "ab", "xyz");  // lengths differ: unchanged
  EXPECT_STREQ(t.c_str(), "abab");
}

TEST(Text, SpacesAndDecimal) {
  EXPECT_STREQ(TextSpaces(3).c_str(), "   ");
  EXPECT_STREQ(TextSpaces(0).c_str(), "");
  EXPECT_STREQ(TextSpaces(-5).c_str(), "");
  struct Case { int64_t v; const char* want; } cases[] = {
      {0, "0"}, {731, "731"}, {-42, "-42"}, {1000000, "1000000"},
      {INT64_MAX, "9223372036854775807"}, {INT64_MIN, "-9223372036854775808"},
  };
  for (const Case& c : cases) EXPECT_STREQ(TextDecimal(c.v).c_str(), c.want);
}

TEST(Text, EqualIsByteEquality) {
  EXPECT_TRUE(TextEqual("a", "a"));
  EXPECT_FALSE(TextEqual("a", "A"));
  EXPECT_TRUE(TextEqual(nullptr, ""));
}

TEST(Text, StringNeverNullAndGrows) {
  String s;
  EXPECT_STREQ(s.c_str(), "");
  std::string want;
  for (int i = 0; i < 5000; ++i) {
    s.Append(static_cast<char>('a' + i % 26));
    want += static_cast<char>('a' + i % 26);
  }
  EXPECT_EQ(s.length(), want.size());
  EXPECT_EQ(std::string(s.c_str()), want);
  String t = s + "!";
  EXPECT_EQ(t.length(), want.size() + 1);
  String moved = static_cast<String&&>(t);
  EXPECT_TRUE(t.empty());
  EXPECT_STREQ(t.c_str(), "");
  EXPECT_EQ(moved[moved.length() - 1], '!');
}
