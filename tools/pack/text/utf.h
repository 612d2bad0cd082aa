// UTF-8 and UTF-16, the two forms the packer's text takes: UTF-8 inside
// the packer and in its output, UTF-16 in the version resource and in
// Windows' answers. UTF-8 is read strictly: an overlong form, a surrogate,
// a value past U+10FFFF or a cut sequence is no character.
#pragma once
#include <stddef.h>

#include <string>

namespace pack {

// The length of the UTF-8 character at text[i] (i < text.size()), its
// value in *cp; 0 when the bytes there make none.
size_t Utf8CharacterAt(const std::string& text, size_t i, char32_t* cp);

// Plain ASCII: no byte of it from 0x80 up, the text every code page reads
// alike.
bool IsAscii(const std::string& text);

// UTF-8 to code points and back; false for a malformed sequence, with the
// characters before it in *out.
bool DecodeUtf8(const std::string& utf8, std::u32string* out);
std::string EncodeUtf8(const std::u32string& text);

// UTF-8 as UTF-16 units, up to a malformed sequence.
std::u16string Utf16FromUtf8(const std::string& utf8);

// UTF-16 units up to the first 0 as UTF-8: surrogate pairs joined, and a
// surrogate without its other half taken for U+FFFD, so that what comes
// out is always valid UTF-8.
std::string Utf8FromUtf16(const std::u16string& units);

}  // namespace pack
