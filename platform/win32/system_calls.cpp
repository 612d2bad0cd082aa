// ============================================================================
// The calls of user32, comctl32 and ole32, found at start-up in the copies of
// the system. The stub's import table names kernel32 alone: a library that
// the import table names is loaded, with its own dependencies, before any of
// the launcher's code runs, by Windows' plain search, which looks beside the
// packed file first for every library outside the system's list of known
// ones. So the other libraries are loaded here, after the search has been
// restricted, and their functions looked up.
//
// The code calls these functions by their own names, through the same
// pointers a static import gives it: a call of a function declared for
// import (every one of Windows' headers) reads the function's address from
// __imp__Name@Bytes, which is defined here instead of in an import table,
// and filled here. A call of one that is missing from these tables fails
// the link (undefined __imp__...), never the run.
//
// Only the stub is built with this file. Every other Windows program of
// this tree links the system's import libraries as usual.
// ============================================================================
#include <string.h>

#include "platform/system_calls.h"
#include "runtime/system_library.h"

// The functions of each library: X(name, bytes of its arguments), the two
// making the name of its pointer.
#define ZIPSTUB_USER32_CALLS(X)                                                               \
  X(CharNextA, 4) X(CharPrevA, 8) X(EnableWindow, 8) X(EnumWindows, 8) X(GetForegroundWindow, 0) \
  X(GetWindowThreadProcessId, 8) X(IsWindowEnabled, 4) X(IsWindowVisible, 4) X(MessageBoxA, 16) \
  X(OemToCharA, 8)
#define ZIPSTUB_COMCTL32_CALLS(X) X(InitCommonControls, 0)
#define ZIPSTUB_OLE32_CALLS(X) X(CoInitialize, 4)

#define ZIPSTUB_POINTER(name, bytes) \
  __attribute__((used)) FARPROC g_##name __asm__("__imp__" #name "@" #bytes) = nullptr;
#define ZIPSTUB_ADDRESS(name, bytes) &g_##name,
#define ZIPSTUB_NAME(name, bytes) #name "\0"

extern "C" {
ZIPSTUB_USER32_CALLS(ZIPSTUB_POINTER)
ZIPSTUB_COMCTL32_CALLS(ZIPSTUB_POINTER)
ZIPSTUB_OLE32_CALLS(ZIPSTUB_POINTER)
}

namespace {
FARPROC* const kUser32Pointers[] = {ZIPSTUB_USER32_CALLS(ZIPSTUB_ADDRESS)};
FARPROC* const kComctl32Pointers[] = {ZIPSTUB_COMCTL32_CALLS(ZIPSTUB_ADDRESS)};
FARPROC* const kOle32Pointers[] = {ZIPSTUB_OLE32_CALLS(ZIPSTUB_ADDRESS)};

struct Library {
  const char* fileName;  // null: the common controls (LoadCommonControls)
  const char* names;     // each ended by NUL, in the order of pointers
  FARPROC* const* pointers;
  unsigned count;
};

const Library kLibraries[] = {
    {"user32.dll", ZIPSTUB_USER32_CALLS(ZIPSTUB_NAME), kUser32Pointers, sizeof kUser32Pointers / sizeof(FARPROC*)},
    {nullptr, ZIPSTUB_COMCTL32_CALLS(ZIPSTUB_NAME), kComctl32Pointers, sizeof kComctl32Pointers / sizeof(FARPROC*)},
    {"ole32.dll", ZIPSTUB_OLE32_CALLS(ZIPSTUB_NAME), kOle32Pointers, sizeof kOle32Pointers / sizeof(FARPROC*)},
};

typedef BOOL(WINAPI* FindActCtxSectionStringAFn)(DWORD flags, const GUID* extension, ULONG section,
                                                 const char* name, PACTCTX_SECTION_KEYED_DATA data);

// The common controls that the manifest asks for (version 6, a side-by-side
// assembly of Windows XP and later) are no file of the system directory:
// loaded by its full path, comctl32 is version 5, and the message box is
// drawn with it too (measured under Wine). Where the process's activation
// context redirects the name, the loader takes the assembly's file for it
// and searches nothing; elsewhere (Windows 2000, which has no side-by-side
// assemblies, and 9x and NT 4, which lack the call) the system directory's
// file is loaded by its full path.
HMODULE LoadCommonControls() {
  static const char kName[] = "comctl32.dll";
  FindActCtxSectionStringAFn find = KernelCall<FindActCtxSectionStringAFn>("FindActCtxSectionStringA");
  ACTCTX_SECTION_KEYED_DATA redirection;
  memset(&redirection, 0, sizeof redirection);
  redirection.cbSize = sizeof redirection;
  if (find && find(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, kName, &redirection))
    return LoadLibraryA(kName);
  return LoadSystemLibrary(kName);
}
}  // namespace

DWORD ConnectSystemCalls() {
  for (const Library& library : kLibraries) {
    HMODULE module = library.fileName ? LoadSystemLibrary(library.fileName) : LoadCommonControls();
    if (!module) return kLibraryNotFound;
    const char* name = library.names;
    for (unsigned i = 0; i < library.count; ++i, name += strlen(name) + 1)
      if (!(*library.pointers[i] = GetProcAddress(module, name))) return kFunctionNotFound;
  }
  return 0;
}
