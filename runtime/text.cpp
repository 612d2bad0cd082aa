/*
 * Text lives in one heap block owned by its String, and the capacity leaves out the terminator's
 * byte. Constructors that take text go through Append, which gets its room from Reserve, the one
 * place here that allocates. Code that writes new text through Buffer calls Reserve first and
 * SetLength afterwards, because the stored length does not follow such writes.
 */
#include "runtime/text.h"

#include <string.h>

#include "runtime/heap.h"

namespace {
const char* OrEmpty(const char* text) { return text ? text : ""; }
}  // namespace

String::String(const char* text) : String() { Append(text); }

String::String(const char* text, size_t length) : String() { Append(text, length); }

String::String(const String& other) : String() { Append(other.c_str(), other.length_); }

String::String(String&& other) noexcept
    : data_(other.data_), length_(other.length_), capacity_(other.capacity_) {
  // The source gives up the block, or both destructors would free it.
  other.data_ = nullptr;
  other.length_ = other.capacity_ = 0;
}

String& String::operator=(const String& other) {
  if (this != &other) {
    // The copy is complete before the old block is released. If memory runs out, the copy is empty
    // and so is this string afterwards.
    String copy(other);
    *this = static_cast<String&&>(copy);
  }
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    MemFree(data_);
    data_ = other.data_;
    length_ = other.length_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.length_ = other.capacity_ = 0;
  }
  return *this;
}

String::~String() { MemFree(data_); }

int String::Reserve(size_t capacity) {
  // A string without a block has capacity 0 too, so data_ is tested as well: Reserve(0) must still
  // allocate the terminator's byte.
  if (data_ && capacity <= capacity_) return 1;
  char* grown = static_cast<char*>(MemRealloc(data_, capacity + 1));
  // The members change only after success, so a failed call leaves pointer and capacity as they
  // were.
  if (!grown) return 0;
  data_ = grown;
  capacity_ = capacity;
  return 1;
}

void String::SetLength(size_t length) {
  if (!data_) return;
  if (length > capacity_) length = capacity_;
  length_ = length;
  data_[length] = '\0';
}

int String::Append(const char* text) { return Append(text, TextLength(text)); }

int String::Append(const char* text, size_t length) {
  if (!text) length = 0;
  size_t need = length_ + length;
  if (need > capacity_) {
    // Doubling keeps repeated short appends from reallocating each time: with capacity 10 and
    // length 8, adding 5 needs 13 and reserves 20.
    size_t grow = capacity_ * 2;
    if (!Reserve(grow > need ? grow : need)) return 0;
  } else if (!data_ && !Reserve(0)) {
    return 0;
  }
  if (length) memcpy(data_ + length_, text, length);
  length_ = need;
  data_[length_] = '\0';
  return 1;
}

int String::Append(char c) { return Append(&c, 1); }

String operator+(const String& a, const char* b) {
  String r;
  // Room for both parts is reserved at once; if that fails, the result is empty rather than half
  // the text.
  if (r.Reserve(a.length() + TextLength(b))) {
    r.Append(a.c_str(), a.length());
    r.Append(b);
  }
  return r;
}

String operator+(const String& a, const String& b) { return a + b.c_str(); }

size_t TextLength(const char* text) { return text ? strlen(text) : 0; }

String TextRight(const char* text, int64_t n) {
  size_t len = TextLength(text);
  if (n <= 0) return String();
  // n is positive here, so the unsigned comparison is sound. For "launcher" and n = 3 the copy
  // starts at offset 5 and gives "her".
  if (static_cast<uint64_t>(n) > len) n = static_cast<int64_t>(len);
  return String(OrEmpty(text) + (len - static_cast<size_t>(n)), static_cast<size_t>(n));
}

size_t TextFind(const char* text, const char* what, size_t start) {
  text = OrEmpty(text);
  what = OrEmpty(what);
  size_t len = strlen(text), wlen = strlen(what);
  if (wlen == 0 || wlen > len) return 0;
  if (start < 1) start = 1;
  for (size_t i = start - 1; i + wlen <= len; ++i)
    if (memcmp(text + i, what, wlen) == 0) return i + 1;
  return 0;
}

void TextReplaceSame(String& text, const char* what, const char* with) {
  size_t wlen = TextLength(what);
  if (wlen == 0 || wlen != TextLength(with)) return;
  char* buf = text.Buffer();
  if (!buf) return;
  // The search resumes behind the replaced bytes, so a replacement that contains what is not
  // matched again. Equal lengths keep the string's length valid.
  for (size_t pos = TextFind(buf, what, 1); pos; pos = TextFind(buf, what, pos + wlen))
    memcpy(buf + pos - 1, with, wlen);
}

String TextSpaces(int64_t n) {
  String r;
  if (n > 0 && r.Reserve(static_cast<size_t>(n))) {
    memset(r.Buffer(), ' ', static_cast<size_t>(n));
    r.SetLength(static_cast<size_t>(n));
  }
  return r;
}

String TextDecimal(int64_t value) {
  // Digits by subtracting powers of ten: no 64-bit division, which on 32-bit
  // Windows would pull libgcc's division helpers into the stub.
  static const uint64_t kPowers[] = {
      10000000000000000000ull, 1000000000000000000ull, 100000000000000000ull,
      10000000000000000ull,    1000000000000000ull,    100000000000000ull,
      10000000000000ull,       1000000000000ull,       100000000000ull,
      10000000000ull,          1000000000ull,          100000000ull,
      10000000ull,             1000000ull,             100000ull,
      10000ull,                1000ull,                100ull,
      10ull,                   1ull};
  char digits[24];
  size_t n = 0;
  // The magnitude as unsigned, so the smallest value has one too.
  uint64_t m = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  if (value < 0) digits[n++] = '-';
  bool started = false;
  for (uint64_t power : kPowers) {
    char d = '0';
    while (m >= power) {
      m -= power;
      ++d;
    }
    // Leading zeros are skipped, but the last power always writes a digit, so 0 gives "0". For
    // 305, 100 is subtracted three times, the tens digit 0 is kept because started is set, and 5
    // follows.
    if (d != '0' || started || power == 1) {
      digits[n++] = d;
      started = true;
    }
  }
  digits[n] = '\0';
  return String(digits);
}

bool TextEqual(const char* a, const char* b) { return strcmp(OrEmpty(a), OrEmpty(b)) == 0; }
