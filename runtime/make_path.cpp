// ============================================================================
// The directories on a path. imagehlp.dll is not one of the DLLs that Windows
// always takes from the system directory, so a static import, or a load by
// bare name, would pick up an imagehlp.dll laid beside the packed file. It is
// therefore loaded by full path from the system directory
// (LoadSystemLibrary); where that fails, the directories are made one by one.
// ============================================================================
#include "runtime/make_path.h"

#include <string.h>

#include "platform/directory_prefixes.h"
#include "platform/platform.h"
#include "runtime/ansi_chars.h"
#include "runtime/heap.h"
#include "runtime/system_library.h"

namespace {
// Plain data, zero in the image: looked up once, kept to the end.
int g_lookedUp = 0;
MakeSureDirectoryPathExistsFn g_makeSure = nullptr;

MakeSureDirectoryPathExistsFn FindMakeSure() {
  if (g_lookedUp) return g_makeSure;
  g_lookedUp = 1;
  HMODULE module = LoadSystemLibrary("imagehlp.dll");
  if (!module) return nullptr;
  g_makeSure = reinterpret_cast<MakeSureDirectoryPathExistsFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "MakeSureDirectoryPathExists")));
  if (!g_makeSure) FreeLibrary(module);
  return g_makeSure;
}

bool IsDirectory(const char* path) {
  DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

int CreatePathDirectories(const char* path) {
  if (!path) return 0;
  size_t length = strlen(path);
  char* copy = static_cast<char*>(MemAlloc(length + 1));
  if (!copy) return 0;
  memcpy(copy, path, length + 1);
  // An existing directory is fine; anything else standing in the way, or a
  // refusal, ends the walk.
  int ok = MakeEachDirectory(copy, length, [](const char* p) { return NextCharacter(p); }, [](const char* prefix) {
    return CreateDirectoryA(prefix, nullptr) || IsDirectory(prefix);
  });
  MemFree(copy);
  return ok;
}

int MakeSurePathExists(const char* path) {
  if (!path) return 0;
  // imagehlp splits a path at every byte 0x5C, also at the second byte of a
  // double-byte character, and makes a directory of what stands before it
  // (of "ソフト\" it makes "ソ" too): in a double-byte code page (0x81 leads
  // in all four) the directories are made here, a character at a time.
  MakeSureDirectoryPathExistsFn makeSure = IsDBCSLeadByte(0x81) ? nullptr : FindMakeSure();
  if (makeSure) return makeSure(path) ? 1 : 0;
  return CreatePathDirectories(path);
}

void ForgetPathLibrary() {
  g_lookedUp = 0;
  g_makeSure = nullptr;
}
