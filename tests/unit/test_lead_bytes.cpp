// The lead-byte rule of the double-byte ANSI code pages (platform/lead_bytes.h),
// which the name rules shared with the packer read names by: under Wine it
// is held to Windows' own IsDBCSLeadByteEx for every byte of each code page.
#include <gtest/gtest.h>

#include "platform/lead_bytes.h"
#include "platform/platform.h"

namespace {

// A character is two bytes only where a second byte follows its lead byte.
TEST(LeadBytes, ACharacterEndsAtTheTerminator) {
  EXPECT_EQ(AnsiCharBytes("\x95\\", 932), 2u);
  EXPECT_EQ(AnsiCharBytes("\x95", 932), 1u);
  EXPECT_EQ(AnsiCharBytes("\x95\\", 1252), 1u);
  EXPECT_EQ(AnsiCharBytes("\xB1\\", 932), 1u);  // half-width katakana
  EXPECT_EQ(AnsiCharBytes("\xB1\\", 950), 2u);
}

#if ZIPSTUB_WIN32
TEST(LeadBytes, AsWindowsAnswers) {
  // The double-byte code pages, and single-byte ones that have no lead bytes.
  for (unsigned codePage : {932u, 936u, 949u, 950u, 437u, 850u, 852u, 866u, 1250u, 1251u, 1252u}) {
    CPINFO info;
    ASSERT_TRUE(GetCPInfo(codePage, &info)) << "code page " << codePage << " is installed";
    for (unsigned b = 0; b < 256; ++b)
      EXPECT_EQ(IsAnsiLeadByte(codePage, static_cast<unsigned char>(b)),
                IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != 0)
          << "byte 0x" << std::hex << b << " in " << std::dec << codePage;
  }
}
#endif

}  // namespace
