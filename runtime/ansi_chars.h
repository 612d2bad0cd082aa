// Characters of ANSI text as the ANSI code page makes them of its bytes.
// In a double-byte code page (932, 936, 949, 950) the second byte of a
// character may be '\' or '|', so every scan of a path steps a character at
// a time, and its last character is found from its start. The same names
// for UTF-16 text, whose units are its characters here, serve the code that
// walks both.
#pragma once
#include <stddef.h>

#include "platform/platform.h"

inline const char* NextCharacter(const char* text) { return CharNextA(text); }
inline const WCHAR* NextCharacter(const WCHAR* text) { return text + 1; }

// The last character of text's first length bytes when it is a single byte,
// else 0: a character of two bytes is no separator, nor a space.
inline char LastCharacter(const char* text, size_t length) {
  const char* last = CharPrevA(text, text + length);
  return text + length - last == 1 ? *last : '\0';
}
inline WCHAR LastCharacter(const WCHAR* text, size_t length) { return length ? text[length - 1] : 0; }
