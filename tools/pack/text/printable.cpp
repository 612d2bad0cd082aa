#include "tools/pack/text/printable.h"

#include <stdint.h>

namespace pack {

namespace {

void AppendHex(std::string* out, unsigned char c) {
  static const char kDigits[] = "0123456789abcdef";
  *out += '\\';
  *out += 'x';
  *out += kDigits[c >> 4];
  *out += kDigits[c & 15];
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The length of the valid UTF-8 character at text[i] (its value in *cp),
// or 0 when the byte there starts none: overlong forms, surrogates and
// values past U+10FFFF are no characters.
size_t CharacterAt(const std::string& text, size_t i, uint32_t* cp) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  size_t length;
  uint32_t value, least;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    length = 2, value = c & 0x1F, least = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, value = c & 0x0F, least = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, value = c & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    value = value << 6 | (t & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return length;
}

bool IsControl(uint32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

std::string Escape(const std::string& text, bool markBackslashes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    const size_t n = CharacterAt(text, i, &cp);
    if (n == 0) {
      AppendHex(&out, static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (IsControl(cp)) {
      for (size_t k = 0; k < n; ++k) AppendHex(&out, static_cast<unsigned char>(text[i + k]));
    } else if (markBackslashes && cp == '\\' && text.size() - i >= 4 && text[i + 1] == 'x' &&
               IsHexDigit(text[i + 2]) && IsHexDigit(text[i + 3])) {
      AppendHex(&out, '\\');
    } else {
      out.append(text, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace

std::string Printable(const std::string& text) { return Escape(text, true); }

std::string Quoted(const std::string& text) { return "\"" + Printable(text) + "\""; }

std::string HexEscaped(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\')
      out += static_cast<char>(c);
    else
      AppendHex(&out, c);
  }
  return out;
}

std::string PrintableLine(const std::string& text) { return Escape(text, false); }

std::string PrintableLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i <= text.size();) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    out += Escape(text.substr(i, end - i), false);
    if (end < text.size()) out += '\n';
    i = end + 1;
  }
  return out;
}

}  // namespace pack
