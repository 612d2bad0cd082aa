// ============================================================================
// The removal of a tree. Depth-first, one open search per level. A link
// (junction or symbolic link) is removed as a link and never entered, so
// nothing outside the tree is touched; attributes are never set through a
// link either, since that would change what it points to.
//
// The walk runs on the wide calls where the system has them (every Windows
// the launcher gets this far on): the packaged program may leave files
// whose names the ANSI code page cannot spell, which an ANSI search reports
// with '?' in their place and which then cannot be deleted by that name.
// The wide calls are looked up at run time, so that the launcher still loads
// on Windows 95 to tell that it needs a newer system; without them the same
// walk runs on the ANSI calls.
// ============================================================================
#include "runtime/delete_tree.h"

#include <string.h>

#include "platform/path_separator.h"
#include "platform/platform.h"
#include "runtime/ansi_chars.h"

namespace {
// The longest path the calls take: MAX_PATH with its terminator.
constexpr size_t kLongest = MAX_PATH - 1;

template <typename Char>
size_t Length(const Char* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

template <typename Char>
bool IsDotName(const Char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// A name of a directory entry that would lead elsewhere when appended to its
// directory. Windows never delivers one; a POSIX file system allows '\' in a
// name, which the platform layer would read as a separator ("..\..\x").
template <typename Char>
bool HasSeparator(const Char* name) {
  for (const Char* p = name; *p; p = NextCharacter(p))
    if (IsPathSeparator(*p)) return true;
  return false;
}

// base (of baseLength characters) followed by tail into buffer (kLongest + 1
// characters); 0 when the result would not fit.
template <typename Char>
int Compose(Char* buffer, const Char* base, size_t baseLength, const Char* tail) {
  size_t tailLength = Length(tail);
  if (baseLength + tailLength > kLongest) return 0;
  memcpy(buffer, base, baseLength * sizeof(Char));
  memcpy(buffer + baseLength, tail, (tailLength + 1) * sizeof(Char));
  return 1;
}

// ---- The two sets of calls ---------------------------------------------------------
struct AnsiCalls {
  typedef char Char;
  typedef WIN32_FIND_DATAA Data;
  HANDLE First(const Char* pattern, Data* data) const { return FindFirstFileA(pattern, data); }
  BOOL Next(HANDLE search, Data* data) const { return FindNextFileA(search, data); }
  BOOL Delete(const Char* path) const { return DeleteFileA(path); }
  BOOL Remove(const Char* path) const { return RemoveDirectoryA(path); }
  BOOL SetAttributes(const Char* path, DWORD a) const { return SetFileAttributesA(path, a); }
};

struct WideCalls {
  typedef WCHAR Char;
  typedef WIN32_FIND_DATAW Data;
  FindFirstFileWFn first;
  FindNextFileWFn next;
  DeleteFileWFn deleteFile;
  RemoveDirectoryWFn removeDirectory;
  SetFileAttributesWFn setAttributes;
  HANDLE First(const Char* pattern, Data* data) const { return first(pattern, data); }
  BOOL Next(HANDLE search, Data* data) const { return next(search, data); }
  BOOL Delete(const Char* path) const { return deleteFile(path); }
  BOOL Remove(const Char* path) const { return removeDirectory(path); }
  BOOL SetAttributes(const Char* path, DWORD a) const { return setAttributes(path, a); }
};

// All five, or false.
bool FindWideCalls(HMODULE kernel, WideCalls* calls) {
  if (!kernel) return false;
  calls->first = reinterpret_cast<FindFirstFileWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "FindFirstFileW")));
  calls->next = reinterpret_cast<FindNextFileWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "FindNextFileW")));
  calls->deleteFile = reinterpret_cast<DeleteFileWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "DeleteFileW")));
  calls->removeDirectory = reinterpret_cast<RemoveDirectoryWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "RemoveDirectoryW")));
  calls->setAttributes = reinterpret_cast<SetFileAttributesWFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetFileAttributesW")));
  return calls->first && calls->next && calls->deleteFile && calls->removeDirectory &&
         calls->setAttributes;
}

// ---- The walk ------------------------------------------------------------------------
template <typename Calls>
int RemoveTree(const Calls& calls, const typename Calls::Char* directory,
               const typename Calls::Char* pattern, unsigned flags) {
  typedef typename Calls::Char Char;
  const Char separator = '\\';
  size_t baseLength = Length(directory);
  if (baseLength == 0 || baseLength > kLongest) return 0;
  Char base[kLongest + 2];
  memcpy(base, directory, baseLength * sizeof(Char));
  if (LastCharacter(directory, baseLength) != separator) base[baseLength++] = separator;
  base[baseLength] = 0;

  Char path[kLongest + 1];
  if (!Compose(path, base, baseLength, pattern)) return 0;
  typename Calls::Data data;
  HANDLE search = calls.First(path, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;

  // Made writable before the walk rather than after it: on a POSIX file
  // system a read-only directory also guards its entries against deletion.
  // On Windows the order makes no difference.
  if (flags & DeleteForce) calls.SetAttributes(base, FILE_ATTRIBUTE_NORMAL);

  do {
    const Char* name = data.cFileName;
    if (IsDotName(name) || HasSeparator(name)) continue;
    // An entry whose path does not fit stays, and so does this directory.
    if (!Compose(path, base, baseLength, name)) continue;
    DWORD attributes = data.dwFileAttributes;
    bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // Of the attributes only read-only keeps a file from being deleted;
      // hidden, system and archive files go as they are.
      if ((flags & DeleteForce) && !isLink && (attributes & FILE_ATTRIBUTE_READONLY))
        calls.SetAttributes(path, FILE_ATTRIBUTE_NORMAL);
      calls.Delete(path);  // a file that cannot go keeps this directory, which tells
    } else if (flags & DeleteRecurse) {
      if (isLink)
        calls.Remove(path);  // the link alone, named without a trailing '\'
      else
        RemoveTree(calls, path, pattern, flags);
    }
  } while (calls.Next(search, &data));
  FindClose(search);

  return calls.Remove(base) ? 1 : 0;
}

// The walk on the wide calls, when the system has them and the text converts;
// 0 when it could not run.
int RemoveTreeWide(HMODULE kernel, const char* directory, const char* pattern, unsigned flags) {
  WideCalls calls;
  if (!FindWideCalls(kernel, &calls)) return 0;
  WCHAR wideDirectory[kLongest + 1];
  WCHAR widePattern[kLongest + 1];
  if (!MultiByteToWideChar(CP_ACP, 0, directory, -1, wideDirectory, kLongest + 1) ||
      !MultiByteToWideChar(CP_ACP, 0, pattern, -1, widePattern, kLongest + 1))
    return 0;
  return RemoveTree(calls, wideDirectory, widePattern, flags);
}
}  // namespace

int DeleteDirectoryTree(const char* directory, const char* pattern, unsigned flags) {
  if (!directory || !*directory) return 0;
  size_t length = strlen(directory);
  if (length > kLongest) return 0;
  if (!pattern || !*pattern) pattern = "*.*";

  // The directory itself may be a link: then the link goes, not what it
  // points to. Its attributes are asked for without trailing separators,
  // which would lead through the link.
  char bare[kLongest + 1];
  memcpy(bare, directory, length + 1);
  while (length > 1 && IsPathSeparator(LastCharacter(bare, length))) bare[--length] = '\0';
  DWORD attributes = GetFileAttributesA(bare);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryA(bare) ? 1 : 0;

  HMODULE kernel = LoadLibraryA("Kernel32.DLL");
  int result = RemoveTreeWide(kernel, directory, pattern, flags);
  if (kernel) FreeLibrary(kernel);
  // Where the wide walk could not run or left the directory standing (a
  // system whose wide calls are stubs that fail), the ANSI walk has its go.
  if (result > 0) return result;
  return RemoveTree(AnsiCalls(), directory, pattern, flags);
}
