/*
 * hello: the example program that a package carries. It records where it
 * runs and what it was given into hello-report.txt in its working directory,
 * so that whoever packed it can see what the launcher did:
 *
 *   program: its own path (inside the launcher's work directory)
 *   system: the system as it presents itself (the Windows version)
 *   working directory: the directory it was started in
 *   arguments: how many it got, then one "argument:" line each
 *   command line: the raw command line (Windows)
 *   dir: / file: every directory and file beside it, recursively, with sizes
 *                and "read-only" for files that may not be written
 *
 * and a last line "end". A file hello.wait beside it holding a number of
 * milliseconds makes it wait that long first, so that a test can tell that
 * the launcher waits for it: the report appears only when it ends. A file
 * hello.unicode beside it makes it leave a file of its own there, named
 * "\u03A9\u65E5.txt" (Greek omega, a Japanese ideograph), which no ANSI code
 * page spells: what a program does that saves a log under its user's name.
 *
 * Builds with mingw-w64 for Windows and natively for Linux. Texts are bytes
 * as the system gives them: the ANSI code page on Windows, UTF-8 on Linux.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define SEP '\\'
#else
#include <dirent.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>
#define SEP '/'
#endif

#define REPORT_NAME "hello-report.txt"
#define WAIT_NAME "hello.wait"
#define UNICODE_NAME "hello.unicode"
#define MAX_PATH_TEXT 4096
#define MAX_ENTRIES 70000

typedef struct {
  char* name; /* relative to the program's directory, with SEP */
  long long size; /* -1 for a directory */
  int readOnly;
} Entry;

static Entry g_entries[MAX_ENTRIES];
static int g_count;

static void Add(const char* name, long long size, int readOnly) {
  if (g_count == MAX_ENTRIES) return;
  g_entries[g_count].name = strdup(name);
  g_entries[g_count].size = size;
  g_entries[g_count].readOnly = readOnly;
  if (g_entries[g_count].name) g_count++;
}

static int ByName(const void* a, const void* b) {
  return strcmp(((const Entry*)a)->name, ((const Entry*)b)->name);
}

static void PauseMs(unsigned ms) {
#ifdef _WIN32
  Sleep(ms);
#else
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = (long)(ms % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
#endif
}

/* ---- What the system says ------------------------------------------------------- */

static int OwnPath(char* out, size_t size) {
#ifdef _WIN32
  DWORD n = GetModuleFileNameA(NULL, out, (DWORD)size);
  return n > 0 && n < size;
#else
  ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0) return 0;
  out[n] = '\0';
  return 1;
#endif
}

static int WorkingDirectory(char* out, size_t size) {
#ifdef _WIN32
  DWORD n = GetCurrentDirectoryA((DWORD)size, out);
  return n > 0 && n < size;
#else
  return getcwd(out, size) != NULL;
#endif
}

/* Every file and directory under dir, as paths relative to it (prefix). */
static void ListTree(const char* dir, const char* prefix) {
  char path[MAX_PATH_TEXT], rel[MAX_PATH_TEXT];
#ifdef _WIN32
  WIN32_FIND_DATAA found;
  HANDLE h;
  snprintf(path, sizeof path, "%s\\*", dir);
  h = FindFirstFileA(path, &found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const char* name = found.cFileName;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    snprintf(rel, sizeof rel, "%s%s", prefix, name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      Add(rel, -1, 0);
      snprintf(path, sizeof path, "%s\\%s", dir, name);
      strncat(rel, "\\", sizeof rel - strlen(rel) - 1);
      ListTree(path, rel);
    } else {
      Add(rel, ((long long)found.nFileSizeHigh << 32) | found.nFileSizeLow,
          (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0);
    }
  } while (FindNextFileA(h, &found));
  FindClose(h);
#else
  DIR* d = opendir(dir);
  struct dirent* e;
  if (!d) return;
  while ((e = readdir(d)) != NULL) {
    struct stat st;
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
    snprintf(rel, sizeof rel, "%s%s", prefix, e->d_name);
    if (lstat(path, &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      Add(rel, -1, 0);
      strncat(rel, "/", sizeof rel - strlen(rel) - 1);
      ListTree(path, rel);
    } else {
      Add(rel, (long long)st.st_size, (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0);
    }
  }
  closedir(d);
#endif
}

static void SystemName(char* out, size_t size) {
#ifdef _WIN32
  OSVERSIONINFOA v;
  memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  if (GetVersionExA(&v))
    snprintf(out, size, "Windows %lu.%lu build %lu platform %lu", v.dwMajorVersion,
             v.dwMinorVersion, v.dwBuildNumber & 0xFFFF, v.dwPlatformId);
  else
    snprintf(out, size, "Windows (version unknown)");
#else
  struct utsname u;
  if (uname(&u) == 0)
    snprintf(out, size, "%s %s %s", u.sysname, u.release, u.machine);
  else
    snprintf(out, size, "unknown");
#endif
}

/* The number in hello.wait beside the program, 0 when there is none. */
static unsigned WaitMs(const char* dir) {
  char path[MAX_PATH_TEXT + 32], text[32] = "";
  FILE* f;
  snprintf(path, sizeof path, "%s%c%s", dir, SEP, WAIT_NAME);
  f = fopen(path, "rb");
  if (!f) return 0;
  if (!fgets(text, sizeof text, f)) text[0] = '\0';
  fclose(f);
  return (unsigned)strtoul(text, NULL, 10);
}

/* Leaves the file of the Unicode name in dir when hello.unicode is there. */
static void LeaveUnicodeFile(const char* dir) {
  char path[MAX_PATH_TEXT + 32];
  FILE* f;
  snprintf(path, sizeof path, "%s%c%s", dir, SEP, UNICODE_NAME);
  f = fopen(path, "rb");
  if (!f) return;
  fclose(f);
#ifdef _WIN32
  {
    wchar_t wide[MAX_PATH_TEXT + 32];
    HANDLE h;
    int n = MultiByteToWideChar(CP_ACP, 0, dir, -1, wide, MAX_PATH_TEXT);
    if (n <= 0) return;
    wcscat(wide, L"\\\x03A9\x65E5.txt");
    h = CreateFileW(wide, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h != INVALID_HANDLE_VALUE) {
      DWORD written;
      WriteFile(h, "log\r\n", 5, &written, NULL);
      CloseHandle(h);
    }
  }
#else
  snprintf(path, sizeof path, "%s%c\xCE\xA9\xE6\x97\xA5.txt", dir, SEP);
  f = fopen(path, "wb");
  if (f) {
    fputs("log\n", f);
    fclose(f);
  }
#endif
}

/* The last separator of path. On Windows a character at a time: in a
 * double-byte code page (932, ...) the second byte of a character may be a
 * backslash that separates nothing. */
static char* LastSeparator(char* path) {
#ifdef _WIN32
  char* last = NULL;
  char* p;
  for (p = path; *p; p = CharNextA(p))
    if (*p == SEP) last = p;
  return last;
#else
  return strrchr(path, SEP);
#endif
}

/* ---- The report ------------------------------------------------------------------ */

int main(int argc, char** argv) {
  static char self[MAX_PATH_TEXT], dir[MAX_PATH_TEXT], cwd[MAX_PATH_TEXT], system[256];
  char* cut;
  FILE* report;
  unsigned wait;
  int i;

  if (!OwnPath(self, sizeof self)) strcpy(self, argc > 0 ? argv[0] : "");
  strcpy(dir, self);
  cut = LastSeparator(dir);
  if (cut) *cut = '\0';
  if (!WorkingDirectory(cwd, sizeof cwd)) cwd[0] = '\0';
  SystemName(system, sizeof system);

  wait = WaitMs(dir);
  if (wait) PauseMs(wait);

  ListTree(dir, "");
  qsort(g_entries, (size_t)g_count, sizeof g_entries[0], ByName);
  /* After the listing, which shows the package alone. */
  LeaveUnicodeFile(dir);

  /* In the working directory, which the launcher makes its own directory:
   * the report stays when the work directory is gone. */
  report = fopen(REPORT_NAME, "wb");
  if (!report) return 1;
  fprintf(report, "hello from the package\n");
  fprintf(report, "program: %s\n", self);
  fprintf(report, "system: %s\n", system);
  fprintf(report, "working directory: %s\n", cwd);
  fprintf(report, "arguments: %d\n", argc > 0 ? argc - 1 : 0);
  for (i = 1; i < argc; i++) fprintf(report, "argument: %s\n", argv[i]);
#ifdef _WIN32
  fprintf(report, "command line: %s\n", GetCommandLineA());
#endif
  if (wait) fprintf(report, "waited: %u ms\n", wait);
  for (i = 0; i < g_count; i++) {
    if (g_entries[i].size < 0)
      fprintf(report, "dir: %s\n", g_entries[i].name);
    else
      fprintf(report, "file: %s %lld%s\n", g_entries[i].name, g_entries[i].size,
              g_entries[i].readOnly ? " read-only" : "");
  }
  fprintf(report, "end\n");
  return fclose(report) == 0 ? 0 : 1;
}
