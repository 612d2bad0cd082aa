// ============================================================================
// Directories and searches over POSIX: FindFirstFileA and its kin, creating
// and removing one directory, drive types (there are no drives), the
// temporary directory and the long form of a path (there are no short names).
// Symbolic links are reported as reparse points and never followed.
// ============================================================================
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/posix/attributes.h"
#include "platform/posix/filetime.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_files.h"

// ---- Searches -------------------------------------------------------------------
// A path without '*' or '?' in its last component looks up that one item; a
// pattern walks its directory as readdir delivers it, "." and ".." included,
// as Windows does below a drive's root. Names are matched as Windows matches
// them: '*' and '?' as wildcards, ASCII letters in either case, and a final
// ".*" that also matches a name without any dot ("*.*" is everything).
namespace {
constexpr unsigned kSearchMark = 0x5A534653u;

struct Search {
  unsigned mark;
  DIR* dir;             // null for the look-up of one item
  std::string folder;   // native, with a trailing '/'
  std::string pattern;  // the last component, in the ANSI code page
};

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool WildcardMatch(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern == '?' ||
               (*pattern && tolower(static_cast<unsigned char>(*pattern)) ==
                                tolower(static_cast<unsigned char>(*name)))) {
      ++pattern;
      ++name;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool PatternMatches(const std::string& pattern, const char* name) {
  if (WildcardMatch(pattern.c_str(), name)) return true;
  size_t n = pattern.size();
  return n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && !strchr(name, '.') &&
         WildcardMatch(pattern.substr(0, n - 2).c_str(), name);
}

// Fills the search data for the item at nativePath, of which ansiName is the
// name to report. False when it is gone.
bool Describe(const std::string& nativePath, const std::string& ansiName, WIN32_FIND_DATAA* data) {
  struct stat st;
  if (lstat(nativePath.c_str(), &st) != 0) return false;
  memset(data, 0, sizeof *data);
  data->dwFileAttributes = StandinAttributesOf(st, nativePath.c_str());
  uint64_t size = 0;
  if (S_ISREG(st.st_mode)) {
    size = static_cast<uint64_t>(st.st_size);
  } else if (S_ISLNK(st.st_mode)) {
    // The size of what the path names, as far as it is a file; the link is
    // still reported as a link.
    struct stat target;
    if (stat(nativePath.c_str(), &target) == 0 && S_ISREG(target.st_mode))
      size = static_cast<uint64_t>(target.st_size);
  }
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  data->ftCreationTime = StandinFiletimeOf(st.st_mtim);
  data->ftLastAccessTime = StandinFiletimeOf(st.st_atim);
  data->ftLastWriteTime = StandinFiletimeOf(st.st_mtim);
  size_t n = ansiName.size() < MAX_PATH - 1 ? ansiName.size() : MAX_PATH - 1;
  memcpy(data->cFileName, ansiName.data(), n);
  data->cFileName[n] = '\0';
  return true;
}

// The next entry of a pattern search, or false at the end.
bool NextMatch(Search* search, WIN32_FIND_DATAA* data) {
  while (struct dirent* entry = readdir(search->dir)) {
    std::string ansi = StandinAnsiName(entry->d_name);
    if (!PatternMatches(search->pattern, ansi.c_str())) continue;
    if (Describe(search->folder + entry->d_name, ansi, data)) return true;
  }
  return false;
}

Search* SearchOf(HANDLE handle) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return nullptr;
  Search* search = static_cast<Search*>(handle);
  return search->mark == kSearchMark ? search : nullptr;
}

void Release(Search* search) {
  if (search->dir) closedir(search->dir);
  search->mark = 0;
  delete search;
}
}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (!pattern || !data) return INVALID_HANDLE_VALUE;
  std::string native = StandinNativePath(pattern);
  if (native.empty()) return INVALID_HANDLE_VALUE;

  // The last component, taken from the ANSI form so that it matches the
  // ANSI names that the search reports.
  std::string ansi = pattern;
  size_t cut = ansi.find_last_of("\\/");
  std::string last = cut == std::string::npos ? ansi : ansi.substr(cut + 1);

  if (!HasWildcard(last)) {
    // One item. Trailing separators are dropped so that a link is looked at
    // itself; "/" is the root, a directory like any other here.
    std::string bare = StandinTrimSeparators(native);
    size_t slash = bare.find_last_of('/');
    std::string name = bare == "/" || slash == std::string::npos ? bare : bare.substr(slash + 1);
    if (!Describe(bare, StandinAnsiName(name.c_str()), data)) return INVALID_HANDLE_VALUE;
    if (bare.size() != native.size() && !(data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      errno = ENOTDIR;
      return INVALID_HANDLE_VALUE;
    }
    Search* search = new Search{kSearchMark, nullptr, std::string(), std::string()};
    return search;
  }

  size_t slash = native.find_last_of('/');
  std::string folder = slash == std::string::npos ? std::string("./") : native.substr(0, slash + 1);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return INVALID_HANDLE_VALUE;
  Search* search = new Search{kSearchMark, dir, folder, last};
  if (!NextMatch(search, data)) {
    Release(search);
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  return search;
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
  Search* search = SearchOf(handle);
  if (!search || !data) return FALSE;
  if (!search->dir || !NextMatch(search, data)) {
    errno = ENOENT;  // no more files
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE handle) {
  Search* search = SearchOf(handle);
  if (!search) return FALSE;
  Release(search);
  return TRUE;
}

// ---- One directory ------------------------------------------------------------------

BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES) {
  std::string native = StandinNativePath(path);
  if (native.empty()) return FALSE;
  // Only the owner may enter: the work directory lives in a temporary
  // directory that every user can write, and it holds the package's files.
  return mkdir(native.c_str(), 0700) == 0 ? TRUE : FALSE;
}

BOOL RemoveDirectoryA(LPCSTR path) {
  std::string native = StandinNativePath(path);
  if (native.empty()) return FALSE;
  // Without its trailing separators, so that a link is removed as a link
  // (as Windows removes a directory link) and not taken for its target.
  std::string bare = StandinTrimSeparators(native);
  struct stat st;
  if (lstat(bare.c_str(), &st) != 0) return FALSE;
  if (S_ISLNK(st.st_mode)) return unlink(bare.c_str()) == 0 ? TRUE : FALSE;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return FALSE;
  }
  // Windows refuses to remove a read-only directory.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    errno = EACCES;
    return FALSE;
  }
  return rmdir(bare.c_str()) == 0 ? TRUE : FALSE;
}

// ---- Drives -----------------------------------------------------------------------
// There are no drive letters: "C:\" and its like name no root. The one root
// there is, "/", counts as a fixed drive.
UINT GetDriveTypeA(LPCSTR root) {
  if (!root) return DRIVE_FIXED;  // the drive of the current directory
  return StandinNativePath(root) == "/" ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
}

// ---- The temporary directory ----------------------------------------------------------
// TMPDIR, or /tmp, always with a trailing separator. Like Windows, it is not
// checked for existence here; the long-form look-up below does that.
DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* variable = getenv("TMPDIR");
  std::string folder = variable && *variable ? StandinAnsiName(variable) : std::string("/tmp");
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return StandinStringResult(folder, buffer, size);
}

// No short names exist here: the long form is the path itself, when it names
// anything. Windows fails for a path that names nothing, and so does this.
DWORD WINAPI StandinGetLongPathNameA(LPCSTR shortPath, LPSTR longPath, DWORD size) {
  if (!shortPath) return 0;
  std::string native = StandinNativePath(shortPath);
  struct stat st;
  if (native.empty() || stat(native.c_str(), &st) != 0) return 0;
  // Through a copy: the two buffers may be the same.
  return StandinStringResult(shortPath, longPath, size);
}
