// The directories on a path, made one after the other: the one walk behind
// the runtime's own making of a path (where imagehlp is missing) and the
// stand-in's imagehlp. Pure and platform-free; it sits beside the platform
// seam because both sides of it use it.
#pragma once
#include <stddef.h>

#include "platform/path_separator.h"

// Where the directories to make begin: behind "C:\", behind the share of
// "\\server\share\", behind a leading separator (the root).
inline size_t FirstMakeableDirectory(const char* path) {
  if (path[0] && path[1] == ':') return IsPathSeparator(path[2]) ? 3 : 2;
  if (IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    size_t i = 2;
    for (int parts = 0; path[i] && parts < 2; ++i)
      if (IsPathSeparator(path[i])) ++parts;
    return i;
  }
  return IsPathSeparator(path[0]) ? 1 : 0;
}

// Calls make(prefix) for every directory of path, a writable copy of
// length characters, up to its last separator (what follows it is no
// directory), the prefix ended in place for the call. Stops at the first
// make that gives false: nothing below it can be made. True when every one
// succeeded.
template <typename Make>
bool MakeEachDirectory(char* path, size_t length, Make make) {
  for (size_t i = FirstMakeableDirectory(path); i < length; ++i) {
    if (!IsPathSeparator(path[i]) || i == 0 || IsPathSeparator(path[i - 1])) continue;
    char separator = path[i];
    path[i] = '\0';
    bool made = make(static_cast<const char*>(path));
    path[i] = separator;
    if (!made) return false;
  }
  return true;
}
