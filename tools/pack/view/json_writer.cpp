#include "tools/pack/view/json_writer.h"

#include <stdio.h>

namespace pack {

std::string JsonQuoted(const std::string& value) {
  std::string out = "\"";
  for (size_t i = 0; i < value.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(value[i]);
    const unsigned char next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    // DEL and the C1 controls (U+0080 to U+009F, C2 80 to C2 9F in UTF-8)
    // too: JSON may carry them raw, but a terminal that shows the document
    // would obey them. Escaped, they read back the same.
    unsigned code = c < 0x20 || c == 0x7F ? c : c == 0xC2 && next >= 0x80 && next <= 0x9F ? next : 0x100;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (code < 0x100) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\u%04x", code);
      out += hex;
      if (c == 0xC2) ++i;
    } else {
      out += static_cast<char>(c);
    }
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
