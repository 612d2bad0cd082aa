// ============================================================================
// Code pages. The stand-in's ANSI code page is 1251 (the launcher's texts and
// paths are 1251 bytes); its OEM code page follows the locale's language as
// Windows does. Text that leaves the process (paths, the message box) is
// converted to the locale's charset: UTF-8 unless the locale names another.
// ============================================================================
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "platform/posix/codepage_tables.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_user.h"

namespace {
// LC_ALL overrides LC_CTYPE, which overrides LANG, as in the C library.
const char* LocaleName() {
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* n : names) {
    const char* v = getenv(n);
    if (v && *v) return v;
  }
  return "";
}

// The charset part of "ll_CC.charset@modifier", or "" when none is named.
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

bool StandinLocaleIsUtf8() {
  std::string cs = LocaleCharset();
  return cs.empty() || strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "utf8") == 0;
}

unsigned StandinOemCodePage() {
  std::string name = LocaleName();
  std::string lang = name.substr(0, name.find_first_of("_.@"));
  if (lang == "ru" || lang == "uk" || lang == "be") return 866;
  return 437;
}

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

std::string StandinNativePath(const char* path) {
  if (!path) return "";
  std::string p = StandinLocaleIsUtf8() ? Cp1251ToUtf8(path) : std::string(path);
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::string StandinAnsiName(const char* nativeName) {
  if (!nativeName) return "";
  if (!StandinLocaleIsUtf8()) return nativeName;
  std::string out;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(nativeName);
  while (*p) {
    unsigned u = *p;
    int extra = 0;
    if (u < 0x80) extra = 0;
    else if ((u & 0xE0) == 0xC0) { u &= 0x1F; extra = 1; }
    else if ((u & 0xF0) == 0xE0) { u &= 0x0F; extra = 2; }
    else if ((u & 0xF8) == 0xF0) { u &= 0x07; extra = 3; }
    else { out += '?'; ++p; continue; }
    ++p;
    bool ok = true;
    for (int i = 0; i < extra; ++i) {
      if ((*p & 0xC0) != 0x80) { ok = false; break; }
      u = (u << 6) | (*p & 0x3F);
      ++p;
    }
    out += ok ? UnicodeTo1251(u) : '?';
  }
  return out;
}

UINT GetACP() { return 1251; }
UINT GetOEMCP() { return StandinOemCodePage(); }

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
