// The stub as built, on a system that has no advapi32: its LoadSystemLibrary
// (which this file brings in place of runtime/system_library.cpp's) finds
// none of that name, so the work directory has to be made as it always could
// be, and the run must go on. Everything else is the stub's own code.
#include "runtime/system_library.h"

namespace {
bool IsAdvapi32(const char* name) {
  const char* want = "advapi32.dll";
  for (; *want; ++name, ++want)
    if ((*name | 0x20) != *want) return false;
  return *name == '\0';
}
}  // namespace

HMODULE LoadSystemLibrary(const char* fileName) {
  if (IsAdvapi32(fileName)) return nullptr;
  char library[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(library, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return nullptr;
  if (library[n - 1] != '\\') library[n++] = '\\';
  for (; *fileName && n < sizeof library - 1; ++fileName) library[n++] = *fileName;
  library[n] = '\0';
  return LoadLibraryExA(library, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
