// ============================================================================
// The search for libraries: restricted to the system directory at the start,
// and libraries loaded from there by their full path.
// ============================================================================
#include <string.h>

#include "runtime/system_library.h"

namespace {
typedef BOOL(WINAPI* SetDefaultDllDirectoriesFn)(DWORD directories);
typedef BOOL(WINAPI* SetDllDirectoryAFn)(const char* directory);

// How the search was restricted: the flags a full-path load then takes, and
// SetDllDirectoryA when it was the one that did it (to be undone).
DWORD g_fullPathFlags = LOAD_WITH_ALTERED_SEARCH_PATH;
SetDllDirectoryAFn g_setDllDirectory = nullptr;

// Libraries that the system's own libraries load by name while the launcher
// runs (the message box's drawing and sound, the token calls, the shell),
// and that Windows' list of known libraries does not cover. Where the search
// cannot be restricted, and where a library's delayed imports do not follow
// the restriction (Wine's do not: uxtheme's of msimg32 reached the packed
// file's directory while the box was drawn), the loader would look for them
// beside the packed file first. Loaded now from the system directory, they
// are found loaded by name and nothing is searched. A library that this
// Windows lacks is skipped.
constexpr char kLoadedEarly[] =
    "version.dll\0uxtheme.dll\0msimg32.dll\0dwmapi.dll\0cryptbase.dll\0propsys.dll\0winmm.dll\0"
    "profapi.dll\0";
}  // namespace

void RestrictLibrarySearch() {
  // Every library loaded by name searches the system directory alone, and
  // so do the dependencies of one loaded by its full path.
  SetDefaultDllDirectoriesFn setDefault = KernelCall<SetDefaultDllDirectoriesFn>("SetDefaultDllDirectories");
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    g_fullPathFlags = LOAD_LIBRARY_SEARCH_SYSTEM32;
  } else {
    // Only the current directory goes; the launcher's own directory stays
    // first in the search for a name, so the launcher loads nothing by name
    // but what the manifest redirects.
    SetDllDirectoryAFn setDirectory = KernelCall<SetDllDirectoryAFn>("SetDllDirectoryA");
    if (setDirectory && setDirectory("")) g_setDllDirectory = setDirectory;
  }
  for (const char* name = kLoadedEarly; *name; name += strlen(name) + 1) LoadLibraryFromSystemDirectory(name);
}

FARPROC KernelProcedure(const char* name) { return GetProcAddress(GetModuleHandleA("Kernel32.DLL"), name); }

void ReleaseLibrarySearch() {
  if (g_setDllDirectory) g_setDllDirectory(nullptr);
  g_setDllDirectory = nullptr;
}

HMODULE LoadLibraryFromSystemDirectory(const char* fileName) {
  char library[MAX_PATH + 16];
  UINT n = GetSystemDirectoryA(library, MAX_PATH);
  // Without the system directory there is no safe place to load from; a
  // bare name would search the launcher's own directory first.
  if (n == 0 || n >= MAX_PATH) return nullptr;
  // The system directory is no root, so it never ends in a separator (and a
  // doubled one would name the same file). Its characters are not looked
  // at: user32, whose calls read them, is one of the libraries loaded here.
  library[n++] = '\\';
  size_t length = strlen(fileName);  // a short name of ours
  if (n + length >= sizeof library) return nullptr;
  memcpy(library + n, fileName, length + 1);
  // The library's own dependencies: from the system directory alone where
  // the search is restricted; else from the library's directory (the
  // system's) first, and never from the launcher's.
  return LoadLibraryExA(library, nullptr, g_fullPathFlags);
}
