#include "tools/pack/text/printable.h"

#include "tools/pack/text/utf.h"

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

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F); }

std::string Escape(const std::string& text, bool markBackslashes) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const size_t n = Utf8CharacterAt(text, i, &cp);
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
