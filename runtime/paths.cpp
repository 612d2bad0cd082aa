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

// ---- The executable's own path --------------------------------------------------

void SetProgramInstance(void* instance) { g_programInstance = instance; }

String GetProgramPath() {
  char buffer[kPathLimit + 1];
  memset(buffer, 0, sizeof buffer);
  DWORD length = GetModuleFileNameA(static_cast<HMODULE>(g_programInstance), buffer, kPathLimit);
  // A full buffer means the path was cut (and Windows XP leaves it
  // unterminated): a cut path could name another file, so there is none.
  if (length == 0 || length >= kPathLimit) return String();
  const char* path = buffer;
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
  String result;
  if (!result.Reserve(kPathLimit)) return result;
  char* buffer = result.Buffer();
  DWORD length = GetTempPathA(kPathLimit, buffer);
  // A length past the buffer is the size that would have been needed: the
  // buffer holds no path then.
  if (length == 0 || length >= kPathLimit) return String();
  // Looked up by name: Windows 95 has no GetLongPathNameA, and a static
  // import would keep the launcher from loading there at all.
  HMODULE kernel = LoadLibraryA("Kernel32.DLL");
  if (kernel) {
    GetLongPathNameAFn getLongPathName =
        reinterpret_cast<GetLongPathNameAFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetLongPathNameA")));
    if (getLongPathName) length = getLongPathName(buffer, buffer, kPathLimit);
    FreeLibrary(kernel);
  }
  if (length >= kPathLimit) length = 0;  // the long form did not fit
  result.SetLength(length);
  return result;
}
