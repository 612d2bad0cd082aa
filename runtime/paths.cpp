// ============================================================================
// Paths and directories: the executable's own path, the two halves of a path,
// what a path names, one new directory, the removal of a tree and the user's
// temporary directory. The halves are pure string logic; the rest wraps a few
// platform calls each.
// ============================================================================
#include "runtime/paths.h"

#include <string.h>

#include "platform/path_separator.h"
#include "platform/platform.h"
#include "runtime/ansi_chars.h"
#include "runtime/system_library.h"

// ---- The halves of a path ----------------------------------------------------
// Both take a path that may come quoted, as a command line writes it: the
// opening quotation mark is skipped and a closing one never gets into a part.
// They step a character at a time, so that the second byte of a double-byte
// character is never taken for a separator.

String GetFileNamePart(const char* path) {
  if (!path) return String();
  const char* start = path[0] == '"' ? path + 1 : path;
  for (const char* p = path; *p; p = NextCharacter(p))
    if (IsPathSeparator(*p)) start = p + 1;
  const char* end = start;
  while (*end && *end != '"') ++end;
  return String(start, static_cast<size_t>(end - start));
}

String GetDirectoryPart(const char* path) {
  if (!path) return String();
  const char* begin = path[0] == '"' ? path + 1 : path;
  const char* end = begin;
  // '|' ends the scan: what follows it is not part of this path.
  for (const char* p = path; *p && *p != '|'; p = NextCharacter(p))
    if (IsPathSeparator(*p)) end = p + 1;
  return String(begin, static_cast<size_t>(end - begin));
}

// ---- Working copies of path arguments ------------------------------------------
// The platform calls take at most MAX_PATH (260) characters. An argument that
// does not fit names nothing here: cutting it to 260 characters could name a
// different, existing item (a parent directory, for the removal of a tree),
// which is far worse than failing.
namespace {
constexpr size_t kPathLimit = MAX_PATH;

// Copies path into buffer (kPathLimit + 1 characters); its length, or 0 when
// it is empty or too long.
size_t CopyPath(char* buffer, const char* path) {
  size_t length = strlen(path);
  if (length == 0 || length > kPathLimit) return 0;
  memcpy(buffer, path, length + 1);
  return length;
}

void* g_programInstance;  // a plain pointer: there is no CRT start-up to construct anything
}  // namespace

// ---- Paths the ANSI code page can spell ------------------------------------------
// The executable's own path and the temporary directory come from the
// machine, in whatever script its user's names are: a path with characters
// that the ANSI code page lacks comes out of an ANSI call with '?' or
// another letter in their place, which names nothing or another file.
// Windows' own answer for ANSI programs is the short (8.3) form, which the
// wide calls give: it is taken where the long form cannot be spelled. The
// wide calls are looked up, for Windows 95 and NT 4 lack some of them.
namespace {
typedef DWORD(WINAPI* GetModuleFileNameWFn)(HMODULE module, LPWSTR buffer, DWORD size);
typedef DWORD(WINAPI* GetTempPathWFn)(DWORD size, LPWSTR buffer);
typedef DWORD(WINAPI* PathFormWFn)(LPCWSTR path, LPWSTR buffer, DWORD size);  // the long or short form

// A wide path that a call wrote whole into kPathLimit + 1 units.
bool Whole(DWORD n) { return n > 0 && n <= kPathLimit; }

// wide as the ANSI calls can take it, into out (kPathLimit + 1 bytes):
// itself where the code page spells it (it reads back as the same
// characters: no best fit, no default character), else its short form
// where that one is spelled; false where neither is (a volume that keeps
// no short names).
bool AnsiForm(const WCHAR* wide, char* out) {
  WCHAR back[kPathLimit + 1], shortForm[kPathLimit + 1];
  for (const WCHAR* form = wide;; form = shortForm) {
    int n = WideCharToMultiByte(CP_ACP, 0, form, -1, out, kPathLimit + 1, nullptr, nullptr) ?
            MultiByteToWideChar(CP_ACP, 0, out, -1, back, kPathLimit + 1) : 0;
    // The terminators are compared too: a longer form does not read back.
    if (n && memcmp(back, form, n * sizeof(WCHAR)) == 0) return true;
    PathFormWFn getShort = KernelCall<PathFormWFn>("GetShortPathNameW");
    if (form != wide || !getShort || !Whole(getShort(wide, shortForm, kPathLimit + 1))) return false;
  }
}
}  // namespace

// ---- The executable's own path --------------------------------------------------

void SetProgramInstance(void* instance) { g_programInstance = instance; }

String GetProgramPath(String* longName) {
  char buffer[kPathLimit + 1];
  HMODULE self = static_cast<HMODULE>(g_programInstance);
  DWORD length = GetModuleFileNameA(self, buffer, kPathLimit);
  // A full buffer means the path was cut (and Windows XP leaves it
  // unterminated): a cut path could name another file, so there is none.
  bool whole = length != 0 && length < kPathLimit;
  if (!whole) buffer[0] = '\0';
  // The name as the ANSI call spells it, best fit and all, as the package's
  // names are spelled: the title, and the default program's name.
  *longName = GetFileNamePart(buffer);
  WCHAR wide[kPathLimit + 1];
  GetModuleFileNameWFn getWide = KernelCall<GetModuleFileNameWFn>("GetModuleFileNameW");
  // Where the system answers in wide characters (Windows 9x has stubs that
  // fail), the path is the one that names this file.
  if (getWide && Whole(getWide(self, wide, kPathLimit + 1))) whole = AnsiForm(wide, buffer);
  const char* path = whole ? buffer : "";
  if (strncmp(path, "\\\\?\\UNC\\", 8) == 0) {
    // "\\?\UNC\server\share" is the long form of "\\server\share": keep
    // the two backslashes that make it a network path.
    path += 6;
    buffer[6] = '\\';
  } else if (strncmp(path, "\\\\?\\", 4) == 0) {
    path += 4;
  }
  return String(path);
}

// ---- What a path names -------------------------------------------------------------

int64_t QueryFileSize(const char* path) {
  if (!path) return kNoSuchPath;
  char copy[kPathLimit + 2];  // room for the '\' behind a bare drive
  size_t length = CopyPath(copy, path);
  if (length == 0) return kNoSuchPath;
  // A name never holds '*' or '?': the search would take them as a pattern
  // and answer for whatever matches first.
  if (strpbrk(copy, "*?")) return kNoSuchPath;

  // A drive's root is no entry of any directory, so the search cannot see it.
  if ((length == 2 || length == 3) && copy[1] == ':') {
    if (length == 2) {
      copy[2] = '\\';
      copy[3] = '\0';
    }
    UINT type = GetDriveTypeA(copy);
    return type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR ? kNoSuchPath : kIsDirectory;
  }

  while (length > 1 && LastCharacter(copy, length) == '\\') copy[--length] = '\0';

  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(copy, &data);
  if (search == INVALID_HANDLE_VALUE) {
    // Nor is the root of a network share; its attributes still answer.
    if (copy[0] == '\\' && copy[1] == '\\') {
      DWORD attributes = GetFileAttributesA(copy);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return kIsDirectory;
    }
    return kNoSuchPath;
  }
  FindClose(search);
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kIsDirectory;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// ---- One new directory -----------------------------------------------------------------

int MakeDirectory(const char* path, _SECURITY_ATTRIBUTES* security) {
  if (!path) return 0;
  char copy[kPathLimit + 1];
  size_t length = CopyPath(copy, path);
  for (char c; length > 0 && ((c = LastCharacter(copy, length)) == ' ' || IsPathSeparator(c));) --length;
  if (length == 0) return 0;
  copy[length] = '\0';
  // Where the file system refuses the descriptor, the directory is made as
  // it always could be; a name that exists fails that way too.
  return CreateDirectoryA(copy, security) || (security && CreateDirectoryA(copy, nullptr)) ? 1 : 0;
}

// ---- The user's temporary directory --------------------------------------------------------

String GetTempDirectory() {
  char buffer[kPathLimit + 1];
  WCHAR given[kPathLimit + 1], longForm[kPathLimit + 1];
  GetTempPathWFn getTemp = KernelCall<GetTempPathWFn>("GetTempPathW");
  PathFormWFn getLong = KernelCall<PathFormWFn>("GetLongPathNameW");
  // A length past the buffer is the size that would have been needed: the
  // buffer holds no path then. (Only a Windows older than the launcher runs
  // on lacks the call.) The long form where it can be had; where it cannot
  // (a parent that may be passed but not listed, a name that the look-up
  // does not take), the path as given names the directory just as well.
  // Either must be a directory: a missing one would fail all the tries of
  // the work directory. (Bit 31 marks INVALID_FILE_ATTRIBUTES.)
  const bool found = getTemp && Whole(getTemp(kPathLimit + 1, given)) &&
                     AnsiForm(getLong && Whole(getLong(given, longForm, kPathLimit + 1)) ? longForm : given, buffer) &&
                     (GetFileAttributesA(buffer) & (FILE_ATTRIBUTE_DIRECTORY | 0x80000000u)) == FILE_ATTRIBUTE_DIRECTORY;
  return String(found ? buffer : "");
}
