// ============================================================================
// Code pages of the stand-in (user32's calls on their characters are in
// user32_characters.cpp).
// The OEM and ANSI code pages pair as Windows pairs them for the locale's
// language (standin_codepage_tables.cpp: 866/1251, 437/1252, 850/1252,
// 852/1250, 1258/1258), and the conversions give what Windows' own give,
// best fit included, as measured under Wine. A language without a pair there (Greek,
// Korean, Chinese, ...) keeps 437 as its OEM code page and, in a UTF-8
// locale, takes UTF-8 (65001) as its ANSI one, as Windows can run: its
// paths are in a script that no pair spells, and in UTF-8 every path the
// file system holds is the launcher's byte for byte. Double-byte ANSI code
// pages are not among them.
//
// Text that leaves the process (paths, the message box) is converted to the
// locale's charset: UTF-8 unless the locale names another, in which case
// paths keep their bytes (that charset is taken to be the ANSI code page).
// ============================================================================
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "package/vietnamese_1258.h"
#include "platform/posix/standin.h"
#include "platform/posix/standin_codepage_tables.h"
#include "platform/posix/win_user.h"
#include "platform/utf8_decode.h"

namespace {
// LC_ALL overrides LC_CTYPE, which overrides LANG, as in the C library: in
// one pass over the environment (every path the stand-in maps asks).
const char* LocaleName() {
  const char* found[3] = {nullptr, nullptr, nullptr};
  static const char* const kNames[3] = {"LC_ALL=", "LC_CTYPE=", "LANG="};
  static const size_t kLengths[3] = {7, 9, 5};
  for (char** e = environ; e && *e; ++e) {
    if ((*e)[0] != 'L') continue;  // most variables are none of them
    for (int i = 0; i < 3; ++i)
      if (!found[i] && strncmp(*e, kNames[i], kLengths[i]) == 0) found[i] = *e + kLengths[i];
  }
  for (const char* v : found)
    if (v && *v) return v;
  return "";
}

// What the stand-in makes of a locale name, worked out again only when the
// name changes (tests set LC_ALL as they go). Each thread keeps its own.
struct LocaleFacts {
  std::string name = std::string(1, '\x01');  // no locale is named so
  std::string charset;                        // as the name gives it; "" for none
  bool utf8 = true;
  unsigned oem = kStandinFallbackOem;
  unsigned ansi = kStandinFallbackAnsi;
};
thread_local LocaleFacts t_locale;

const LocaleFacts& Locale() {
  const char* name = LocaleName();
  if (t_locale.name == name) return t_locale;
  t_locale.name = name;
  // The charset part of "ll_CC.charset@modifier"; none named means UTF-8.
  std::string n = name;
  size_t dot = n.find('.');
  std::string cs = dot == std::string::npos ? std::string() : n.substr(dot + 1);
  size_t at = cs.find('@');
  if (at != std::string::npos) cs.resize(at);
  t_locale.charset = cs;
  t_locale.utf8 = cs.empty() || strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "utf8") == 0;
  StandinLanguage language = StandinCodePagesOf(name, t_locale.utf8);
  t_locale.oem = language.oem;
  t_locale.ansi = language.ansi;
  return t_locale;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp >= 0xDC80 && cp <= 0xDCFF) {
    out += static_cast<char>(cp - 0xDC00);  // a byte that was no UTF-8 (NativeCodePoints)
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The character of a byte of code page page; U+FFFD where it has none.
char32_t CharacterOf(unsigned page, unsigned char b) {
  unsigned u = StandinUnicodeOf(page, b);
  return u ? u : 0xFFFD;
}

// In 1258 a Vietnamese letter that it has no byte for is its base letter
// and its tone mark, two bytes (package/vietnamese_1258.h): so the names of
// the file system, which Linux keeps composed (NFC) as the desktop writes
// them, are read, and written back composed, so that they name the same
// files.
std::string ComposedUtf8(const std::u32string& points, unsigned page) {
  std::string out;
  for (char32_t c : page == kVietnameseCodePage ? StandinVietnameseJoined(points) : points) AppendUtf8(out, c);
  return out;
}

std::string CodePageToUtf8(const char* text, unsigned page) {
  if (page == kStandinUtf8Page) return text;
  std::u32string points;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    points += CharacterOf(page, *p);
  return ComposedUtf8(points, page);
}

// The byte of an ANSI character exactly, or -1 where the code page lacks it.
int ExactAnsiByte(unsigned ansi, char32_t c) {
  bool defaulted = false;
  unsigned char b = StandinAnsiByteOf(ansi, c > 0xFFFF ? 0xFFFD : static_cast<unsigned>(c),
                                      &defaulted);
  if (defaulted || (c >= 0x80 && StandinUnicodeOf(ansi, b) != c)) return -1;
  return b;
}

// A code point as WideCharToMultiByte writes it: one byte per UTF-16 unit,
// best fit where the character is missing, '?' where nothing fits (each
// half of a pair on its own).
void AppendAnsi(std::string& out, unsigned ansi, char32_t c) {
  bool defaulted = false;
  if (c > 0xFFFF) {
    out += "??";
    return;
  }
  out += static_cast<char>(StandinAnsiByteOf(ansi, static_cast<unsigned>(c), &defaulted));
}

std::string WithSlashes(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// UTF-16 into code points; false for a lone surrogate, but for one that
// stands for a byte of a native name.
bool DecodeUtf16(const WCHAR* text, std::u32string* out) {
  for (const WCHAR* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (p[1] < 0xDC00 || p[1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF && !(c >= 0xDC80 && c <= 0xDCFF)) {
      return false;
    }
    out->push_back(c);
  }
  return true;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// A byte of a native name that is no UTF-8 (a stray or cut byte, an
// overlong form, a surrogate, a value past U+10FFFF) stands for itself as a
// lone low surrogate, U+DC80 to U+DCFF, which no Windows text holds and no
// package name passes: so a name comes back as the bytes it was, and every
// path the file system holds can be named in UTF-16 and in UTF-8 as the
// ANSI code page.
constexpr char32_t kEscapedByte = 0xDC00;
bool IsEscapedByte(char32_t c) { return c >= kEscapedByte + 0x80 && c <= kEscapedByte + 0xFF; }

// The code points of a native name: UTF-8 in a UTF-8 locale (a byte that
// is no UTF-8 escaped), else the bytes read in the ANSI code page.
std::u32string NativeCodePoints(const char* nativeName, const LocaleFacts& locale) {
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(nativeName);
  if (!locale.utf8) {
    for (; *p; ++p) out += CharacterOf(locale.ansi, *p);
    return out;
  }
  while (*p) {
    uint32_t c;
    const int n = Utf8Character(p, &c);
    out += n ? static_cast<char32_t>(c) : kEscapedByte + *p;
    p += n ? n : 1;
  }
  return locale.ansi == kVietnameseCodePage ? StandinVietnameseSplit(out) : out;
}

// The table of a code page that a conversion call names.
unsigned PageOf(UINT codePage) {
  if (codePage == CP_ACP) return Locale().ansi;
  if (codePage == CP_OEMCP) return Locale().oem;
  return codePage;
}
}  // namespace

bool StandinLocaleIsUtf8() { return Locale().utf8; }

unsigned StandinOemCodePage() { return Locale().oem; }

unsigned StandinAnsiCodePage() { return Locale().ansi; }

std::string StandinTextToLocale(const char* text, unsigned codePage) {
  if (!text) return "";
  const LocaleFacts& locale = Locale();
  if (locale.utf8) return CodePageToUtf8(text, codePage);
  std::string from = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open(locale.charset.c_str(), from.c_str());
  if (cd == (iconv_t)-1) return text;  // an unknown charset gets the bytes as they are
  std::string in = text, out(in.size() * 4 + 4, '\0');
  char* src = &in[0];
  char* dst = &out[0];
  size_t srcLeft = in.size(), dstLeft = out.size();
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == (size_t)-1) {
      if (dstLeft == 0) break;
      *dst++ = '?';  // a character the locale cannot show
      --dstLeft;
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string StandinNativePath(const char* path) {
  if (!path) return "";
  if (strlen(path) >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return "";
  }
  const LocaleFacts& locale = Locale();
  return WithSlashes(locale.utf8 ? CodePageToUtf8(path, locale.ansi) : std::string(path));
}

std::string StandinNativePathW(const WCHAR* path) {
  if (!path) return "";
  // "\\?\" hands the rest over as it is, up to 32,767 characters; without
  // it, MAX_PATH holds as for the ANSI calls.
  const bool verbatim = path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\';
  if (verbatim) path += 4;
  std::u32string points;
  if (!DecodeUtf16(path, &points)) {
    errno = EINVAL;
    return "";
  }
  size_t units = 0;
  while (path[units]) ++units;
  if (verbatim ? units + 4 > 32767 : units >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return "";
  }
  std::string out;
  const LocaleFacts& locale = Locale();
  if (locale.utf8) return WithSlashes(ComposedUtf8(points, locale.ansi));
  for (char32_t c : points) {
    // A character the locale's charset cannot hold names no file there: a
    // look-alike would name another one.
    int b = ExactAnsiByte(locale.ansi, c);
    if (b < 0) {
      errno = EINVAL;
      return "";
    }
    out += static_cast<char>(b);
  }
  return WithSlashes(out);
}

std::u16string StandinWideName(const char* nativeName) {
  std::u16string out;
  if (!nativeName) return out;
  for (char32_t c : NativeCodePoints(nativeName, Locale())) AppendUtf16(out, c);
  return out;
}

std::string StandinAnsiName(const char* nativeName) {
  if (!nativeName) return "";
  const LocaleFacts& locale = Locale();
  if (!locale.utf8 || locale.ansi == kStandinUtf8Page) return nativeName;
  std::string out;
  for (char32_t c : NativeCodePoints(nativeName, locale)) AppendAnsi(out, locale.ansi, c);
  return out;
}

UINT GetACP() { return Locale().ansi; }
UINT GetOEMCP() { return Locale().oem; }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int targetLength) {
  if (!source || sourceLength < -1 || targetLength < 0) return 0;
  const unsigned page = PageOf(codePage);
  if (page == kStandinUtf8Page && (flags & MB_ERR_INVALID_CHARS)) {
    // Only as the launcher asks: the whole text, refused when it is no
    // UTF-8. A size query is not served.
    if (sourceLength != -1 || !target) return 0;
    return static_cast<int>(Utf8ToUtf16(source, reinterpret_cast<uint16_t*>(target),
                                        static_cast<size_t>(targetLength)));
  }
  size_t n = sourceLength == -1 ? strlen(source) + 1 : static_cast<size_t>(sourceLength);
  std::u16string out;
  if (page == kStandinUtf8Page) {
    // Without the flag a byte that is no UTF-8 is escaped, where Windows
    // since Vista makes U+FFFD of it: what the launcher converts so are
    // paths, which must come back as they were.
    const std::string bytes(source, n);
    LocaleFacts utf8;
    for (char32_t c : NativeCodePoints(bytes.c_str(), utf8)) AppendUtf16(out, c);
    if (bytes.find('\0') != std::string::npos) out += u'\0';
  } else {
    for (size_t i = 0; i < n; ++i) {
      unsigned u = StandinUnicodeOf(page, static_cast<unsigned char>(source[i]));
      if (!u && source[i]) return 0;  // a code page the stand-in does not hold
      out += static_cast<char16_t>(u);
    }
  }
  // Without a buffer the size needed; with one too small, nothing.
  if (targetLength == 0) return static_cast<int>(out.size());
  if (!target || out.size() > static_cast<size_t>(targetLength)) return 0;
  memcpy(target, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int targetLength, LPCSTR defaultChar, LPBOOL usedDefault) {
  if (usedDefault) *usedDefault = FALSE;
  if (!source || sourceLength < -1 || targetLength < 0) return 0;
  size_t n = 0;
  if (sourceLength == -1) {
    while (source[n]) ++n;
    ++n;  // the terminator too
  } else {
    n = static_cast<size_t>(sourceLength);
  }
  // Only the ANSI code page is written.
  const unsigned page = Locale().ansi;
  if (codePage != CP_ACP && codePage != page) return 0;
  std::string out;
  if (page == kStandinUtf8Page) {
    // UTF-8 has no default character: Windows refuses to be asked for one.
    // Half of a pair on its own becomes U+FFFD, but for one that stands for
    // a byte of a native name, which becomes that byte again.
    if (defaultChar || usedDefault) return 0;
    for (size_t i = 0; i < n; ++i) {
      char32_t c = source[i];
      if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && source[i + 1] >= 0xDC00 && source[i + 1] <= 0xDFFF)
        c = 0x10000 + ((c - 0xD800) << 10) + (source[++i] - 0xDC00);
      else if (c >= 0xD800 && c <= 0xDFFF && !IsEscapedByte(c))
        c = 0xFFFD;
      AppendUtf8(out, c);
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      bool defaulted = false;
      unsigned char b = StandinAnsiByteOf(page, source[i], &defaulted);
      if (defaulted) {
        if (usedDefault) *usedDefault = TRUE;
        if (defaultChar) b = static_cast<unsigned char>(*defaultChar);
      }
      out += static_cast<char>(b);
    }
  }
  if (targetLength == 0) return static_cast<int>(out.size());
  if (!target || out.size() > static_cast<size_t>(targetLength)) return 0;
  memcpy(target, out.data(), out.size());
  return static_cast<int>(out.size());
}

BOOL OemToCharA(LPCSTR source, LPSTR target) {
  if (!source || !target) return FALSE;
  const LocaleFacts& locale = Locale();
  // Converted whole before it is written: source and target may be the
  // same buffer (in UTF-8 a byte makes up to three).
  const std::string text = StandinOemStringToAnsi(locale.oem, locale.ansi, source);
  memcpy(target, text.c_str(), text.size() + 1);
  return TRUE;
}
