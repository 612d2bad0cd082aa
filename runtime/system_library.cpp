// ============================================================================
// Loading a library of the system by its full path. One function in a file
// of its own: test programs that must see the launcher without a library
// (or with one that fails) bring their own LoadSystemLibrary instead.
// ============================================================================
#include "runtime/system_library.h"

#include <string.h>

#include "platform/path_separator.h"
#include "runtime/ansi_chars.h"

HMODULE LoadSystemLibrary(const char* fileName) {
  char library[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(library, MAX_PATH);
  // Without the system directory there is no safe place to load from; a
  // bare name would search the launcher's own directory first.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  if (!IsPathSeparator(LastCharacter(library, n))) library[n++] = '\\';
  size_t length = strlen(fileName);  // a short name of ours
  if (n + length >= sizeof library) return nullptr;
  memcpy(library + n, fileName, length + 1);
  return LoadLibraryExA(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
