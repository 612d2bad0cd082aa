// ============================================================================
// File attributes over POSIX modes: read-only is a file without write bits;
// hidden, system and archive have no place in a mode and are not kept.
// Symbolic links are never followed: a link has no mode of its own, and
// chmod through it would change what it points to.
// ============================================================================
#include "platform/posix/kernel32_attributes.h"

#include <errno.h>
#include <unistd.h>

#include "platform/posix/standin.h"
#include "platform/posix/win_files.h"

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
}  // namespace

std::string StandinTrimSeparators(const std::string& nativePath) {
  size_t length = nativePath.size();
  while (length > 1 && nativePath[length - 1] == '/') --length;
  return nativePath.substr(0, length);
}

DWORD StandinAttributesOf(const struct stat& st, const char* nativePath) {
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    bool toDirectory = stat(nativePath, &target) == 0 && S_ISDIR(target.st_mode);
    return FILE_ATTRIBUTE_REPARSE_POINT | (toDirectory ? FILE_ATTRIBUTE_DIRECTORY : 0);
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  if ((st.st_mode & kWriteBits) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string native = StandinNativePath(path);
  if (native.empty()) return INVALID_FILE_ATTRIBUTES;
  // lstat of "link/" would answer for what the link points to.
  std::string bare = StandinTrimSeparators(native);
  struct stat st;
  if (lstat(bare.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  DWORD attributes = StandinAttributesOf(st, bare.c_str());
  // As on Windows, a trailing separator names a directory or nothing.
  if (bare.size() != native.size() && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = ENOTDIR;
    return INVALID_FILE_ATTRIBUTES;
  }
  return attributes;
}

namespace {
struct Facts {
  bool known;
  std::string path;
  struct stat st;
};
Facts g_recent;
}  // namespace

void StandinRememberFacts(const std::string& nativePath, const struct stat& st) {
  g_recent.known = true;
  g_recent.path = nativePath;
  g_recent.st = st;
}

int StandinRecentLstat(const std::string& nativePath, struct stat* st) {
  bool recent = g_recent.known && g_recent.path == nativePath;
  g_recent.known = false;
  if (recent) {
    *st = g_recent.st;
    return 0;
  }
  return lstat(nativePath.c_str(), st);
}

void StandinForgetFacts() { g_recent.known = false; }

namespace {
BOOL SetNativeAttributes(const std::string& path, DWORD attributes) {
  std::string native = StandinTrimSeparators(path);
  if (native.empty()) return FALSE;
  StandinReportChange(native);
  struct stat st;
  if (StandinRecentLstat(native, &st) != 0) return FALSE;
  if (S_ISLNK(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  // Anything but read-only gives the owner the write bit back; the others'
  // write bits stay as they are.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~kWriteBits : mode | S_IWUSR;
  // Most files already have what they are given (every extracted file gets
  // its attributes set): then there is nothing to change.
  if (mode == (st.st_mode & 07777)) return TRUE;
  if (chmod(native.c_str(), mode) != 0) return FALSE;
  // The removal deletes the item next.
  st.st_mode = (st.st_mode & ~07777) | mode;
  StandinRememberFacts(native, st);
  return TRUE;
}

BOOL DeleteNativeFile(const std::string& native) {
  if (native.empty()) return FALSE;
  StandinReportChange(native);
  struct stat st;
  if (StandinRecentLstat(native, &st) != 0) return FALSE;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return FALSE;
  }
  // Windows refuses to delete a read-only file; POSIX would not ask.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & kWriteBits) == 0) {
    errno = EACCES;
    return FALSE;
  }
  return unlink(native.c_str()) == 0 ? TRUE : FALSE;
}
}  // namespace

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  return SetNativeAttributes(StandinNativePath(path), attributes);
}

BOOL WINAPI StandinSetFileAttributesW(LPCWSTR path, DWORD attributes) {
  return SetNativeAttributes(StandinNativePathW(path), attributes);
}

BOOL DeleteFileA(LPCSTR path) { return DeleteNativeFile(StandinNativePath(path)); }

BOOL WINAPI StandinDeleteFileW(LPCWSTR path) { return DeleteNativeFile(StandinNativePathW(path)); }
