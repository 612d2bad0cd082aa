#include "tools/pack/view/json_writer.h"

#include <stdio.h>

#include "tools/pack/text/printable.h"
#include "tools/pack/text/utf.h"

namespace pack {

namespace {

void AppendUnit(std::string* out, unsigned unit) {
  char hex[16];
  snprintf(hex, sizeof hex, "\\u%04x", unit);
  *out += hex;
}

}  // namespace

std::string JsonQuoted(const std::string& value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size();) {
    char32_t cp = 0;
    const size_t n = Utf8CharacterAt(value, i, &cp);
    if (n == 0) {
      // Not UTF-8 (the callers give text): kept as it is.
      out += value[i++];
      continue;
    }
    // Besides what JSON must escape, DEL, the C1 controls and the format
    // characters: JSON may carry them raw, but a terminal that shows the
    // document would obey or hide them. Escaped, they read back the same.
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (HiddenCharacter(cp)) {
      // Beyond the BMP as its surrogate pair, as JSON spells such a character.
      for (char16_t unit : Utf16FromUtf8(value.substr(i, n))) AppendUnit(&out, unit);
    } else {
      out.append(value, i, n);
    }
    i += n;
  }
  return out + "\"";
}

void JsonWriter::Start(const char* key) {
  if (first_.empty()) return;
  if (!first_.back()) text_ += ',';
  first_.back() = false;
  text_ += "\n" + std::string(2 * first_.size(), ' ');
  if (key && !array_.back()) text_ += JsonQuoted(key) + ": ";
}

void JsonWriter::Open(const char* key, char bracket, bool array) {
  Start(key);
  text_ += bracket;
  first_.push_back(true);
  array_.push_back(array);
}

void JsonWriter::Close(char bracket) {
  bool empty = first_.back();
  first_.pop_back();
  array_.pop_back();
  if (!empty) text_ += "\n" + std::string(2 * first_.size(), ' ');
  text_ += bracket;
}

void JsonWriter::BeginObject(const char* key) { Open(key, '{', false); }
void JsonWriter::EndObject() { Close('}'); }
void JsonWriter::BeginArray(const char* key) { Open(key, '[', true); }
void JsonWriter::EndArray() { Close(']'); }

void JsonWriter::String(const char* key, const std::string& value) {
  Start(key);
  text_ += JsonQuoted(value);
}

void JsonWriter::Number(const char* key, uint64_t value) {
  Start(key);
  text_ += std::to_string(value);
}

void JsonWriter::Bool(const char* key, bool value) {
  Start(key);
  text_ += value ? "true" : "false";
}

void JsonWriter::Null(const char* key) {
  Start(key);
  text_ += "null";
}

}  // namespace pack
