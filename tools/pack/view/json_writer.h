// A small JSON writer for --list --json: objects and arrays nested in the
// order they are written, two spaces per level.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace pack {

class JsonWriter {
 public:
  // key is ignored inside an array.
  void BeginObject(const char* key = nullptr);
  void EndObject();
  void BeginArray(const char* key);
  void EndArray();
  void String(const char* key, const std::string& value);
  void Number(const char* key, uint64_t value);
  void Bool(const char* key, bool value);
  void Null(const char* key);
  // The document, ending with a newline.
  std::string Text() const { return text_ + "\n"; }

 private:
  void Start(const char* key);
  void Open(const char* key, char bracket, bool array);
  void Close(char bracket);
  std::string text_;
  std::vector<bool> first_;  // per open level: nothing written in it yet
  std::vector<bool> array_;
};

// value as a JSON string literal; UTF-8 passes through.
std::string JsonQuoted(const std::string& value);

}  // namespace pack
