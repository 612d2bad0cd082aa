// The two characters that separate the components of a path, as the file
// calls of Windows read them: '\' and '/'. One rule for every path helper,
// on both sides of the platform seam; wide characters too.
#pragma once

template <typename Char>
constexpr bool IsPathSeparator(Char c) {
  return c == '\\' || c == '/';
}
