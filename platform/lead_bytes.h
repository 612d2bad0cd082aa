// Which bytes begin a character of two bytes in an ANSI code page: the
// double-byte code pages of Windows, 932 (Japanese), 936 (Simplified
// Chinese), 949 (Korean) and 950 (Traditional Chinese), as IsDBCSLeadByteEx
// answers (the Windows build's tests hold it to that for every byte). In
// the others every byte is a character. A second byte may be any of 0x40 to
// 0xFE, '\' and '|' among them, so a path is only ever scanned a character
// at a time. Pure; the launcher's shared rules and the packer use it, keyed
// by the code page they judge for.
#pragma once
#include <stddef.h>

constexpr bool IsAnsiLeadByte(unsigned codePage, unsigned char b) {
  return codePage == 932 ? (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)
                         : (codePage == 936 || codePage == 949 || codePage == 950) && b >= 0x81 &&
                               b != 0xFF;
}

// No code page leads a character of two bytes with a lower byte.
constexpr unsigned char kLowestLeadByte = 0x81;

// The bytes of the character at text (not its end): 2 for a lead byte with a
// second byte behind it, else 1, as CharNextA steps.
inline size_t AnsiCharBytes(const char* text, unsigned codePage) {
  return IsAnsiLeadByte(codePage, static_cast<unsigned char>(text[0])) && text[1] ? 2 : 1;
}
