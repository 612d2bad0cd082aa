// UTF-8 as Windows reads it when told to refuse what is not UTF-8
// (MultiByteToWideChar with CP_UTF8 and MB_ERR_INVALID_CHARS): a stray or
// missing continuation byte, an overlong form, a surrogate or a value beyond
// U+10FFFF makes the whole text refused, where without the flag Windows XP
// drops such bytes and later versions make them U+FFFD. Pure: the stand-in's
// MultiByteToWideChar keeps this rule, and the Windows build's tests hold
// Windows' own call to it.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The character at text: its length in bytes (1 to 4; a NUL is one
// character), its value in *character; 0 where the bytes there are no
// well-formed UTF-8 by the rule above, and *character is left as it was.
int Utf8Character(const unsigned char* text, uint32_t* character);
// The UTF-16 form of the NUL-terminated UTF-8 text utf8 into wide (room
// units, the terminating 0 included): the number of units written with the
// terminator, as MultiByteToWideChar counts them for a length of -1; 0 when
// the text is no well-formed UTF-8 or does not fit.
size_t Utf8ToUtf16(const char* utf8, uint16_t* wide, size_t room);
