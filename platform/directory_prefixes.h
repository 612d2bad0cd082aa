// The directories on a path, made one after the other: the one walk behind
// the runtime's own making of a path (where imagehlp is missing) and the
// stand-in's imagehlp. Pure and platform-free; it sits beside the platform
// seam because both sides of it use it.
#pragma once
#include <stddef.h>

#include "platform/path_separator.h"

// Where the directories to make begin: behind "C:\", behind the share of
// "\\server\share\", behind a leading separator (the root). next(p) gives
// the character behind the one at p: a path in a double-byte code page is
// scanned a character at a time.
template <typename Next>
size_t FirstMakeableDirectory(const char* path, Next next) {
  if (path[0] && path[1] == ':') return IsPathSeparator(path[2]) ? 3 : 2;
  if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    const char* p = path + 2;
    for (int parts = 0; *p && parts < 2; p = next(p))
      if (IsPathSeparator(*p)) ++parts;
    return static_cast<size_t>(p - path);
  }
  return IsPathSeparator(path[0]) ? 1 : 0;
}

// Calls make(prefix) for every directory of path, a writable copy of
// length bytes, up to its last separator (what follows it is no
// directory), the prefix ended in place for the call. Stops at the first
// make that gives false: nothing below it can be made. True when every one
// succeeded. next steps over characters, as for FirstMakeableDirectory: the
// second byte of a double-byte character separates nothing.
template <typename Next, typename Make>
bool MakeEachDirectory(char* path, size_t length, Next next, Make make) {
  char* end = path + length;
  // Where the walk begins, a character of one byte stands before it.
  char* p = path + FirstMakeableDirectory(path, next);
  bool follows = p > path && IsPathSeparator(p[-1]);
  for (; p < end; p = const_cast<char*>(next(p))) {
    const bool again = follows;
    follows = IsPathSeparator(*p);
    if (!follows || p == path || again) continue;
    char separator = *p;
    *p = '\0';
    bool made = make(static_cast<const char*>(path));
    *p = separator;
    if (!made) return false;
  }
  return true;
}
