// ============================================================================
// Code pages. The stand-in's ANSI code page is 1251 (the launcher's texts and
// paths are 1251 bytes); its OEM code page follows the locale's language as
// Windows does. Text that leaves the process (paths, the message box) is
// converted to the locale's charset: UTF-8 unless the locale names another.
// ============================================================================
#include <errno.h>
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "platform/posix/standin_codepage_tables.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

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
  bool utf8 = true;
  unsigned oem = 437;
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
  t_locale.utf8 = cs.empty() || strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "utf8") == 0;
  std::string lang = n.substr(0, n.find_first_of("_.@"));
  t_locale.oem = lang == "ru" || lang == "uk" || lang == "be" ? 866 : 437;
  return t_locale;
}

// The charset part of the locale's name, or "" when none is named.
std::string LocaleCharset() {
  std::string name = LocaleName();
  size_t dot = name.find('.');
  if (dot == std::string::npos) return "";
  std::string cs = name.substr(dot + 1);
  size_t at = cs.find('@');
  if (at != std::string::npos) cs.resize(at);
  return cs;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

unsigned Cp1251ToUnicode(unsigned char b) {
  if (b < 0x80) return b;
  unsigned u = kCp1251[b - 0x80];
  return u ? u : 0xFFFD;
}

// The 1251 byte of a Unicode character, or '?' when 1251 lacks it.
char UnicodeTo1251(unsigned u) {
  if (u < 0x80) return static_cast<char>(u);
  for (int i = 0; i < 128; ++i)
    if (kCp1251[i] == u) return static_cast<char>(0x80 + i);
  return '?';
}

std::string Cp1251ToUtf8(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    AppendUtf8(out, Cp1251ToUnicode(*p));
  return out;
}
}  // namespace

bool StandinLocaleIsUtf8() { return Locale().utf8; }

unsigned StandinOemCodePage() { return Locale().oem; }

std::string StandinAnsiToLocale(const char* text) {
  if (!text) return "";
  if (StandinLocaleIsUtf8()) return Cp1251ToUtf8(text);
  std::string cs = LocaleCharset();
  iconv_t cd = iconv_open(cs.c_str(), "CP1251");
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

namespace {
std::string WithSlashes(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

// UTF-16 into code points; false for a lone surrogate.
bool DecodeUtf16(const WCHAR* text, std::u32string* out) {
  for (const WCHAR* p = text; *p; ++p) {
    char32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (p[1] < 0xDC00 || p[1] > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (*++p - 0xDC00);
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    out->push_back(c);
  }
  return true;
}

void AppendUtf16(std::u16string& out, unsigned cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

void AppendUtf8Any(std::string& out, char32_t cp) {
  if (cp < 0x10000) {
    AppendUtf8(out, cp);
    return;
  }
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The code points of a native name: UTF-8 in a UTF-8 locale (a malformed
// byte stands for itself as U+FFFD), else the bytes read as code page 1251.
std::u32string NativeCodePoints(const char* nativeName) {
  std::u32string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(nativeName);
  if (!StandinLocaleIsUtf8()) {
    for (; *p; ++p) out += Cp1251ToUnicode(*p);
    return out;
  }
  while (*p) {
    char32_t u = *p;
    int extra = 0;
    if (u < 0x80) extra = 0;
    else if ((u & 0xE0) == 0xC0) { u &= 0x1F; extra = 1; }
    else if ((u & 0xF0) == 0xE0) { u &= 0x0F; extra = 2; }
    else if ((u & 0xF8) == 0xF0) { u &= 0x07; extra = 3; }
    else { out += 0xFFFD; ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (*p & 0x3F);
      ++p;
    }
    out += ok ? u : 0xFFFD;
  }
  return out;
}
}  // namespace

std::string StandinNativePath(const char* path) {
  if (!path) return "";
  if (strlen(path) >= MAX_PATH) {
    errno = ENAMETOOLONG;
    return "";
  }
  return WithSlashes(StandinLocaleIsUtf8() ? Cp1251ToUtf8(path) : std::string(path));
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
  const bool utf8 = StandinLocaleIsUtf8();
  for (char32_t c : points) {
    if (utf8)
      AppendUtf8Any(out, c);
    else
      out += UnicodeTo1251(static_cast<unsigned>(c));
  }
  return WithSlashes(out);
}

std::u16string StandinWideName(const char* nativeName) {
  std::u16string out;
  if (!nativeName) return out;
  for (char32_t c : NativeCodePoints(nativeName)) AppendUtf16(out, c);
  return out;
}

std::string StandinAnsiName(const char* nativeName) {
  if (!nativeName) return "";
  if (!StandinLocaleIsUtf8()) return nativeName;
  std::string out;
  for (char32_t c : NativeCodePoints(nativeName)) out += UnicodeTo1251(static_cast<unsigned>(c));
  return out;
}

UINT GetACP() { return 1251; }
UINT GetOEMCP() { return StandinOemCodePage(); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int targetLength) {
  if (!source || sourceLength < -1 || targetLength < 0) return 0;
  size_t n = sourceLength == -1 ? strlen(source) + 1 : static_cast<size_t>(sourceLength);
  const uint16_t* oem = StandinOemCodePage() == 866 ? kCp866 : kCp437;
  std::u16string out;
  for (size_t i = 0; i < n; ++i) {
    unsigned char b = static_cast<unsigned char>(source[i]);
    if (b < 0x80)
      out += static_cast<char16_t>(b);
    else if (codePage == CP_OEMCP)
      out += static_cast<char16_t>(oem[b - 0x80]);
    else
      out += static_cast<char16_t>(Cp1251ToUnicode(b));
  }
  // Without a buffer the size needed; with one too small, nothing.
  if (targetLength == 0) return static_cast<int>(out.size());
  if (!target || out.size() > static_cast<size_t>(targetLength)) return 0;
  memcpy(target, out.data(), out.size() * sizeof(WCHAR));
  return static_cast<int>(out.size());
}

BOOL OemToCharA(LPCSTR source, LPSTR target) {
  if (!source || !target) return FALSE;
  const uint16_t* oem = StandinOemCodePage() == 866 ? kCp866 : kCp437;
  // Byte for byte, so source and target may be the same buffer.
  size_t i = 0;
  for (; source[i]; ++i) {
    unsigned char b = static_cast<unsigned char>(source[i]);
    target[i] = b < 0x80 ? static_cast<char>(b) : UnicodeTo1251(oem[b - 0x80]);
  }
  target[i] = '\0';
  return TRUE;
}
