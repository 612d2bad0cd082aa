// Names in the code pages the launcher reads them in, converted as Windows
// converts them: by the tables of Windows' own answers measured under Wine
// (the Linux launcher's, platform/posix/standin_codepage_tables) where they
// hold the code page, best fit included; elsewhere exactly, through the
// host's converter, where a character without a byte of its own has no
// known best fit and is reported so.
#pragma once
#include <string>

namespace pack {

// Whether the tables hold ANSI code page ansi, and so its best fit.
bool BestFitKnown(unsigned ansiCodePage);

enum class NameConversion {
  kDone,       // converted as the launcher converts it
  kNoUtf8,     // flagged UTF-8 and no UTF-8: the launcher refuses it
  kUnknownFit, // a character the ANSI code page lacks, whose best fit is not known here
};

// A stored name (no NUL) into the ANSI code page as the launcher turns it:
// OemToCharA from the OEM code page, or, with flag bit 11, UTF-8 through
// MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS) and
// WideCharToMultiByte(CP_ACP), each with Windows' best fit ('?' where there
// is none). ansi 0: no ANSI code page is known; only ASCII converts.
NameConversion NameToAnsi(const std::string& stored, bool utf8, unsigned oem, unsigned ansi, std::string* out);

// The stored name's own characters as UTF-8, before any conversion: false
// where they are no text in their code page.
bool StoredNameText(const std::string& stored, bool utf8, unsigned oem, std::string* text);

// Text of code page page as UTF-8 and back, exactly (no best fit).
bool CodePageToUtf8(const std::string& bytes, unsigned page, std::string* utf8);
bool Utf8ToCodePage(const std::string& utf8, unsigned page, std::string* bytes);

}  // namespace pack
