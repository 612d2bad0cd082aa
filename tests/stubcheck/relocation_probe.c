/* The stub's code run away from the address it was linked for
 * (tests/stubcheck/relocated.py).
 *
 * Windows from Vista on loads the stub at a random address, and its loader
 * moves every absolute address in it by the stub's base relocations. Wine
 * starts no program whose image cannot go at its own address, and it moves
 * a module that a process loads only if the module is a library. So this
 * probe, which itself sits at 0x400000, the stub's own address, loads the
 * stub beside it (stub.exe, marked as a library in its file header) as a
 * module: Wine's loader has to put it elsewhere and apply its relocations.
 * The probe binds its imports (kernel32's) as the loader would, writes where
 * it went into stub-base.txt beside it and runs its entry point as the
 * process's own. The stub takes the process's file for its packed file: the
 * probe's file carries the package behind it. Whatever the run then does is
 * the stub's code, reading every address through the relocations.
 *
 * kernel32 alone; no C run-time library: ProbeEntry is the entry point.
 */
#include <windows.h>

static void Fail(const char *why) {
  DWORD written;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), why, lstrlenA(why), &written, NULL);
  ExitProcess(99);
}

/* path: this program's directory and name. */
static void Beside(char *path, const char *name) {
  DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) Fail("relocation_probe: no path of its own\n");
  while (n && path[n - 1] != '\\') --n;
  if (n + lstrlenA(name) >= MAX_PATH) Fail("relocation_probe: its path is too long\n");
  lstrcpyA(path + n, name);
}

/* The stub's imports, bound as the loader binds them: it is loaded without,
 * so that its entry point is not called as a library's. */
static void BindImports(unsigned char *image, const IMAGE_NT_HEADERS32 *nt) {
  const IMAGE_DATA_DIRECTORY *dir = &nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  const IMAGE_IMPORT_DESCRIPTOR *d = (const IMAGE_IMPORT_DESCRIPTOR *)(image + dir->VirtualAddress);
  for (; d->Name; ++d) {
    HMODULE library = LoadLibraryA((const char *)(image + d->Name));
    if (!library) Fail("relocation_probe: an imported library is missing\n");
    const DWORD *names = (const DWORD *)(image + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
    DWORD *addresses = (DWORD *)(image + d->FirstThunk);
    for (; *names; ++names, ++addresses) {
      FARPROC f = (*names & IMAGE_ORDINAL_FLAG32)
                      ? GetProcAddress(library, (const char *)(ULONG_PTR)(*names & 0xFFFF))
                      : GetProcAddress(library, (const char *)(image + *names + 2));
      if (!f) Fail("relocation_probe: an imported function is missing\n");
      *addresses = (DWORD)(ULONG_PTR)f;
    }
  }
}

void WINAPI ProbeEntry(void) {
  char path[MAX_PATH];
  Beside(path, "stub.exe");
  unsigned char *image = (unsigned char *)LoadLibraryExA(path, NULL, DONT_RESOLVE_DLL_REFERENCES);
  if (!image) Fail("relocation_probe: stub.exe does not load\n");
  const IMAGE_NT_HEADERS32 *nt =
      (const IMAGE_NT_HEADERS32 *)(image + ((const IMAGE_DOS_HEADER *)image)->e_lfanew);
  BindImports(image, nt);

  char text[16];
  DWORD base = (DWORD)(ULONG_PTR)image, written;
  for (int i = 0; i < 8; ++i) text[i] = "0123456789abcdef"[(base >> (28 - 4 * i)) & 15];
  text[8] = '\n';
  Beside(path, "stub-base.txt");
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (f == INVALID_HANDLE_VALUE || !WriteFile(f, text, 9, &written, NULL) || written != 9)
    Fail("relocation_probe: stub-base.txt cannot be written\n");
  CloseHandle(f);

  /* The stub's LauncherMain: it ends the process. */
  ((void(WINAPI *)(void))(image + nt->OptionalHeader.AddressOfEntryPoint))();
  Fail("relocation_probe: the stub's entry point returned\n");
}
