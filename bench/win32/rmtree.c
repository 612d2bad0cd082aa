/* rmtree DIR: deletes DIR with everything in it, depth first, with the wide
 * calls (FindFirstFileW, DeleteFileW, RemoveDirectoryW). The benchmark runs
 * it under Wine after miniunz.exe, so that miniunz's time covers the removal
 * of its output, as the launcher's covers the removal of its work directory.
 * Exit status 0 when DIR is gone. */
#include <windows.h>
#include <wchar.h>

#define LONGEST 32768

static WCHAR g_path[LONGEST];

/* g_path holds a directory of length n (no trailing backslash). */
static int RemoveUnder(size_t n) {
  WIN32_FIND_DATAW found;
  HANDLE search;
  int ok = 1;
  if (n + 3 >= LONGEST) return 0;
  wcscpy(g_path + n, L"\\*");
  search = FindFirstFileW(g_path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      size_t len = wcslen(found.cFileName);
      if (found.cFileName[0] == '.' &&
          (found.cFileName[1] == 0 || (found.cFileName[1] == '.' && found.cFileName[2] == 0)))
        continue;
      if (n + 1 + len >= LONGEST) { ok = 0; continue; }
      g_path[n] = '\\';
      wcscpy(g_path + n + 1, found.cFileName);
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!RemoveUnder(n + 1 + len)) ok = 0;
      } else {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
          SetFileAttributesW(g_path, FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(g_path)) ok = 0;
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  g_path[n] = 0;
  if (!RemoveDirectoryW(g_path)) ok = 0;
  return ok;
}

int wmain(int argc, wchar_t** argv) {
  size_t n;
  if (argc != 2) return 2;
  n = wcslen(argv[1]);
  if (n == 0 || n >= LONGEST - 3) return 2;
  wcscpy(g_path, argv[1]);
  while (n > 1 && (g_path[n - 1] == '\\' || g_path[n - 1] == '/')) g_path[--n] = 0;
  return RemoveUnder(n) ? 0 : 1;
}
