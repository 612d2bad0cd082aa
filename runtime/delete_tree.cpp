// ============================================================================
// The removal of a tree. Depth-first, one open search per level. A link
// (junction or symbolic link) is removed as a link and never entered, so
// nothing outside the tree is touched; attributes are never set through a
// link either, since that would change what it points to.
//
// The walk runs on the wide calls where the system has them (every Windows
// the launcher gets this far on), with the "\\?\" form of the directory's
// canonical full path: the packaged program may leave files whose names the
// ANSI code page cannot spell, which an ANSI search reports with '?' in
// their place, and trees deeper than MAX_PATH, which only that form reaches
// (up to 32,767 characters). "\\?\" turns Windows' own normalisation of the
// path off, so the path is made canonical first (GetFullPathNameW) and only
// names that a search delivered are appended to it. The wide calls are
// looked up at run time, so that the launcher still loads on Windows 95 to
// tell that it needs a newer system; without them the same walk runs on the
// ANSI calls, within MAX_PATH as before.
//
// The walk keeps no path on the stack: one buffer on the heap grows with the
// depth. Each level costs the stack its open search and a few words (about
// 50 bytes), so the 16,383 levels that 32,767 characters can hold take
// under 1 MiB of the 2 MiB that the launcher reserves.
// ============================================================================
#include "runtime/delete_tree.h"

#include <stddef.h>
#include <string.h>

#include "platform/path_separator.h"
#include "platform/platform.h"
#include "runtime/ansi_chars.h"
#include "runtime/heap.h"

namespace {
// The longest path of the ANSI calls: MAX_PATH with its terminator.
constexpr size_t kLongest = MAX_PATH - 1;
// The longest path in the "\\?\" form.
constexpr size_t kLongestWide = 32767;
// The attributes that a file's basic information sets: read-only, hidden,
// system, archive, normal, temporary, offline, not content-indexed.
constexpr DWORD kSettableAttributes = 0x31A7;

// A block on the heap that holds count items and grows (at least doubling)
// when asked for more; false when memory ran out.
struct Block {
  void* data;
  size_t count;
};

bool Room(Block* block, size_t count, size_t size) {
  if (count <= block->count) return true;
  size_t grown = block->count * 2 > count ? block->count * 2 : count;
  void* moved = MemRealloc(block->data, grown * size);
  if (!moved) return false;
  block->data = moved;
  block->count = grown;
  return true;
}

// ---- The calls ---------------------------------------------------------------------
// The wide calls and the ANSI calls take the same arguments, but for the
// width of a path, so one record holds either set: the walk keeps its path
// in UTF-16 and hands the ANSI calls a copy of it cut to bytes (for them it
// holds bytes widened one to one). The first seven are looked up in
// kernel32 by these names, in this order.
const char* const kKernelNames[] = {"FindFirstFileW",   "FindNextFileW",      "DeleteFileW",
                                    "RemoveDirectoryW", "SetFileAttributesW", "CreateFileW",
                                    "GetFullPathNameW"};
constexpr size_t kKernelCount = sizeof kKernelNames / sizeof kKernelNames[0];

struct Calls {
  HANDLE(WINAPI* first)(const void* pattern, void* data);
  BOOL(WINAPI* next)(HANDLE search, void* data);
  BOOL(WINAPI* deleteFile)(const void* path);
  BOOL(WINAPI* removeDirectory)(const void* path);
  BOOL(WINAPI* setAttributes)(const void* path, DWORD attributes);
  HANDLE(WINAPI* createFile)(const void* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                             DWORD disposition, DWORD flags, HANDLE templateFile);
  GetFullPathNameWFn fullPath;
  NtSetInformationFileFn setInformation;  // from ntdll
  bool ansi;
};

// A call through the record passes a path as const void*, which the callee
// takes as a WCHAR* or a char*: on every ABI the launcher is built for that
// is the same call, and one walk serves both sets. Clang's check of a
// function's type at each indirect call (the sanitizers' -fsanitize=function)
// would report every one of them, so the two functions that call through the
// record are left out of that check alone.
#if defined(__clang__)
#define CALLS_EITHER_WIDTH __attribute__((no_sanitize("function")))
#else
#define CALLS_EITHER_WIDTH
#endif

template <typename Fn, typename Function>
Fn As(Function function) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(function));
}

// ---- The walk's state ------------------------------------------------------------------
struct Walk {
  Calls calls;
  size_t limit;           // the longest path the calls take
  Block path;             // the item at hand, UTF-16
  WIN32_FIND_DATAW data;  // big enough for the ANSI record too
  char narrow[kLongest + 1];
};

static_assert(offsetof(WIN32_FIND_DATAA, cFileName) == offsetof(WIN32_FIND_DATAW, cFileName),
              "both records keep the name in one place");

WCHAR* Text(Walk* w) { return static_cast<WCHAR*>(w->path.data); }

// The path at hand as the calls take it.
const void* Arg(Walk* w) {
  const WCHAR* text = Text(w);
  if (!w->calls.ansi) return text;
  size_t i = 0;
  do w->narrow[i] = static_cast<char>(text[i]);
  while (text[i++]);
  return w->narrow;
}

// A search result of the ANSI calls with its name in the wide form, widened
// in place from its end.
bool Found(Walk* w, BOOL found) {
  if (found && w->calls.ansi) {
    const char* name = reinterpret_cast<const WIN32_FIND_DATAA*>(&w->data)->cFileName;
    for (size_t i = strlen(name) + 1; i-- > 0;) w->data.cFileName[i] = static_cast<unsigned char>(name[i]);
  }
  return found;
}

// ---- A read-only file ----------------------------------------------------------------
// Attributes belong to the file, not to one of its names: clearing read-only
// to delete a name that the program linked to a file outside would leave
// that file writable. So the flag is cleared through a handle, the name
// deleted, and the attributes that the search reported set back through the
// same handle. That handle still reaches the file when its other names live
// on (the file keeps its attributes), and setting them is harmless when
// this was its only name or the name could not go (a file that stays is as
// it was). Where this cannot be done the name stays.
bool SetFileBasics(const Calls& calls, HANDLE file, DWORD attributes) {
  FileBasicInformation info;
  memset(&info, 0, sizeof info);  // times of 0 stay as they are
  info.fileAttributes = attributes;
  ULONG_PTR status[2];
  return calls.setInformation(file, status, &info, sizeof info, kFileBasicInformation) == 0;
}

// Not inlined into the walk, whose frame would grow by its records at every
// level of a deep tree.
__attribute__((noinline)) CALLS_EITHER_WIDTH bool DeleteReadOnly(Walk* w) {
  const Calls& calls = w->calls;
  if (!calls.setInformation) return false;
  const void* path = Arg(w);
  // Windows asks for the right to write attributes; Wine (for a user other
  // than root) refuses that right on a file without Unix write bits, and
  // sets attributes through any handle.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  DWORD access = FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
  HANDLE file;
  while ((file = calls.createFile(path, access, share, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr)) == INVALID_HANDLE_VALUE) {
    if (access == FILE_READ_ATTRIBUTES) return false;
    access = FILE_READ_ATTRIBUTES;
  }
  bool deleted = false;
  if (SetFileBasics(calls, file, FILE_ATTRIBUTE_NORMAL)) {
    deleted = calls.deleteFile(path);
    SetFileBasics(calls, file, w->data.dwFileAttributes & kSettableAttributes);
  }
  CloseHandle(file);
  return deleted;
}

// ---- The walk ------------------------------------------------------------------------
// The path holds a directory with a trailing '\' (length characters): its
// entries go, then the directory itself, nonzero when it is gone. A
// subdirectory is emptied and removed when the enumeration reaches it; each
// level keeps its search open while the walk is below it, and no more than
// that on the stack.
CALLS_EITHER_WIDTH int RemoveLevel(Walk* w, size_t length, const WCHAR* pattern, unsigned flags) {
  const Calls& calls = w->calls;
  size_t patternLength = 0;
  while (pattern[patternLength]) ++patternLength;
  if (length + patternLength > w->limit || !Room(&w->path, length + patternLength + 1, sizeof(WCHAR)))
    return 0;
  memcpy(Text(w) + length, pattern, (patternLength + 1) * sizeof(WCHAR));
  HANDLE search = calls.first(Arg(w), &w->data);
  Text(w)[length] = 0;
  if (!Found(w, search != INVALID_HANDLE_VALUE)) return 0;
  // Made writable before the walk rather than after it: on a POSIX file
  // system a read-only directory also guards its entries against deletion.
  // On Windows the order makes no difference.
  if (flags & DeleteForce) calls.setAttributes(Arg(w), FILE_ATTRIBUTE_NORMAL);
  do {
    const WCHAR* name = w->data.cFileName;
    size_t nameLength = 0;
    // A name that would lead elsewhere when appended to its directory.
    // Windows never delivers one; a POSIX file system allows '\' in a name,
    // which the platform layer would read as a separator ("..\..\x").
    bool separator = false;
    for (; name[nameLength]; ++nameLength) separator |= IsPathSeparator(name[nameLength]);
    bool dots = name[0] == '.' && (nameLength == 1 || (nameLength == 2 && name[1] == '.'));
    // Room for the name and the '\' behind a directory's name; an entry
    // whose path does not fit stays, and so does this directory.
    if (dots || separator || length + nameLength > w->limit ||
        !Room(&w->path, length + nameLength + 2, sizeof(WCHAR)))
      continue;
    memcpy(Text(w) + length, name, (nameLength + 1) * sizeof(WCHAR));
    DWORD attributes = w->data.dwFileAttributes;
    bool isLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    bool gone = true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // Of the attributes only read-only keeps a file from being deleted;
      // hidden, system and archive files go as they are.
      if ((flags & DeleteForce) && !isLink && (attributes & FILE_ATTRIBUTE_READONLY))
        gone = DeleteReadOnly(w);
      else
        gone = calls.deleteFile(Arg(w));  // a file that cannot go keeps this directory, which tells
    } else if (flags & DeleteRecurse) {
      if (isLink) {
        gone = calls.removeDirectory(Arg(w));  // the link alone, named without a trailing '\'
      } else {
        Text(w)[length + nameLength] = '\\';
        gone = RemoveLevel(w, length + nameLength + 1, pattern, flags);
      }
    }
    if (!gone && (flags & DeleteStopAtFailure)) break;
  } while (Found(w, calls.next(search, &w->data)));
  FindClose(search);
  Text(w)[length] = 0;
  return calls.removeDirectory(Arg(w)) ? 1 : 0;
}

// The walk from the directory as given (ANSI calls), or from the "\\?\" form
// of its full path (wide calls); 0 when it could not run.
int RemoveTreeFrom(Walk* w, const char* directory, const char* pattern, unsigned flags) {
  WCHAR given[kLongest + 1];
  WCHAR widePattern[kLongest + 1];
  if (!Room(&w->path, kLongest + 4 + 2, sizeof(WCHAR))) return 0;
  WCHAR* text = Text(w);
  size_t length = 0;
  // Bytes one to one for the ANSI calls, which take them back the same way.
  do text[length] = static_cast<unsigned char>(directory[length]);
  while (directory[length++]);
  --length;
  for (size_t i = 0; (widePattern[i] = static_cast<unsigned char>(pattern[i])); ++i) {
  }
  w->limit = kLongest;
  if (!w->calls.ansi) {
    if (!MultiByteToWideChar(CP_ACP, 0, directory, -1, given, kLongest + 1) ||
        !MultiByteToWideChar(CP_ACP, 0, pattern, -1, widePattern, kLongest + 1))
      return 0;
    static const WCHAR kPrefix[] = {'\\', '\\', '?', '\\'};
    memcpy(text, kPrefix, sizeof kPrefix);
    length = w->calls.fullPath(given, kLongest + 1, text + 4, nullptr);
    // A network path ("\\server\share") would take the form
    // "\\?\UNC\server\share"; it is left to the ANSI walk, as is one in a
    // "\\?\" or "\\.\" form already.
    if (length == 0 || length > kLongest || (text[4] == '\\' && text[5] == '\\')) return 0;
    length += 4;
    w->limit = kLongestWide;
  }
  // The ANSI form's last character, found from its start: in a double-byte
  // code page a last byte 0x5C may be the second half of a letter.
  const WCHAR last = w->calls.ansi ? static_cast<unsigned char>(LastCharacter(directory, length))
                                   : text[length - 1];
  if (last != '\\') text[length++] = '\\';
  return RemoveLevel(w, length, widePattern, flags);
}
}  // namespace

int DeleteDirectoryTree(const char* directory, const char* pattern, unsigned flags) {
  if (!directory || !*directory) return 0;
  size_t length = strlen(directory);
  if (!pattern || !*pattern) pattern = "*.*";
  // Neither fits any call with anything before or behind it.
  if (length > kLongest || strlen(pattern) > kLongest) return 0;

  // The directory itself may be a link: then the link goes, not what it
  // points to. Its attributes are asked for without trailing separators,
  // which would lead through the link.
  char bare[kLongest + 1];
  memcpy(bare, directory, length + 1);
  while (length > 1 && IsPathSeparator(LastCharacter(bare, length))) bare[--length] = '\0';
  DWORD attributes = GetFileAttributesA(bare);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryA(bare) ? 1 : 0;

  // Both are in every process that gets here (ntdll in every one of Windows
  // NT; Windows 9x has none of this). Spelled as GetTempDirectory spells
  // it, so that the stub holds the name once.
  HMODULE kernel = GetModuleHandleA("Kernel32.DLL");
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  Walk w;
  memset(&w, 0, sizeof w);
  Calls& calls = w.calls;
  size_t found = 0;
  for (FARPROC proc; found < kKernelCount && (proc = GetProcAddress(kernel, kKernelNames[found]));)
    memcpy(reinterpret_cast<char*>(&calls) + found++ * sizeof proc, &proc, sizeof proc);
  calls.setInformation = As<NtSetInformationFileFn>(GetProcAddress(ntdll, "NtSetInformationFile"));
  int result = found == kKernelCount ? RemoveTreeFrom(&w, directory, pattern, flags) : 0;
  // Where the wide walk could not run or left the directory standing (a
  // system whose wide calls are stubs that fail), the ANSI walk has its go.
  if (!result) {
    calls.first = As<decltype(calls.first)>(&FindFirstFileA);
    calls.next = As<decltype(calls.next)>(&FindNextFileA);
    calls.deleteFile = As<decltype(calls.deleteFile)>(&DeleteFileA);
    calls.removeDirectory = As<decltype(calls.removeDirectory)>(&RemoveDirectoryA);
    calls.setAttributes = As<decltype(calls.setAttributes)>(&SetFileAttributesA);
    calls.createFile = As<decltype(calls.createFile)>(&CreateFileA);
    calls.ansi = true;
    result = RemoveTreeFrom(&w, directory, pattern, flags);
  }
  MemFree(w.path.data);
  return result;
}
