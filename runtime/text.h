// Strings of the launcher: NUL-terminated 8-bit text in the ANSI code page,
// held on the main private heap. A String is never null: without text, or
// after memory ran out, c_str() gives "". Positions are counted from 1 and a
// missing (null) argument counts as the empty string.
#pragma once
#include <stddef.h>
#include <stdint.h>

class String {
 public:
  constexpr String() : data_(nullptr), length_(0), capacity_(0) {}
  String(const char* text);  // NOLINT: strings convert freely, as in C
  String(const char* text, size_t length);
  String(const String& other);
  String(String&& other) noexcept;
  String& operator=(const String& other);
  String& operator=(String&& other) noexcept;
  ~String();

  const char* c_str() const { return data_ ? data_ : ""; }
  size_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](size_t index) const { return index < length_ ? data_[index] : '\0'; }

  // Appending; 0 when memory ran out (the string is then unchanged).
  int Append(const char* text);
  int Append(const char* text, size_t length);
  int Append(char c);

  // Room for capacity characters and the terminator, zero-filled; the text so
  // far stays. For operations that let a platform call write the text.
  int Reserve(size_t capacity);
  // The writable buffer behind Reserve (null when none is reserved).
  char* Buffer() { return data_; }
  // Ends the text after length characters (at most the reserved capacity).
  void SetLength(size_t length);

 private:
  char* data_;
  size_t length_;
  size_t capacity_;
};

String operator+(const String& a, const char* b);
String operator+(const String& a, const String& b);

// ---- Operations shared across the launcher ------------------------------------
size_t TextLength(const char* text);
// The last n characters; n is clamped to 0 and the length.
String TextRight(const char* text, int64_t n);
// The position of the first occurrence of what at or after start, or 0.
// Case-sensitive; an empty what is found nowhere.
size_t TextFind(const char* text, const char* what, size_t start);
// Replaces every occurrence of what by with, in place; both must be of the
// same length, else nothing changes.
void TextReplaceSame(String& text, const char* what, const char* with);
// A string of n spaces; empty for n below 1. Nothing in the launcher calls
// it yet: by design it is one of the string operations that all services
// share, kept (with TextEqual) so that the set stays whole and tested.
String TextSpaces(int64_t n);
// The decimal form of a signed 64-bit number, with a minus sign when negative.
String TextDecimal(int64_t value);
// Same bytes. Kept without a caller, as TextSpaces is.
bool TextEqual(const char* a, const char* b);
