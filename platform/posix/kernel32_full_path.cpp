// ============================================================================
// GetFullPathNameA over POSIX, by Windows' rules for the canonical form of a
// path (platform/canonical_path.h): a relative path is taken from the
// current directory, and ".." never climbs past the root. The result
// separates with '\', as Windows writes it, and keeps a trailing separator.
// Nothing is looked up: the path need not name anything. (Windows also turns
// a device name into its "\\.\" form; the launcher refuses those names
// before it asks.)
// ============================================================================
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/canonical_path.h"
#include "platform/path_separator.h"
#include "platform/posix/standin.h"
#include "platform/posix/win_files.h"

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!path || !*path) return 0;
  std::vector<std::string> parts;
  parts.reserve(16);  // deep enough for most paths: no regrowth on each call
  if (!IsPathSeparator(path[0])) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    AppendCanonicalComponents(StandinAnsiName(cwd) + "/", &parts);
  }
  AppendCanonicalComponents(path, &parts);
  std::string full;
  full.reserve(strlen(path) + 2);
  for (const std::string& part : parts) {
    full += '\\';
    full += part;
  }
  const bool trailing = IsPathSeparator(path[strlen(path) - 1]);
  if (full.empty() || trailing) full += '\\';
  DWORD result = StandinStringResult(full, buffer, size);
  if (filePart && buffer && result < size && full.back() != '\\')
    *filePart = buffer + full.rfind('\\') + 1;
  return result;
}

// The wide form, by the same rules, for the removal's "\\?\" paths: UTF-16
// in and out, the components in the file system's form in between.
DWORD WINAPI StandinGetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!path || !*path) return 0;
  std::string native = StandinNativePathW(path);
  if (native.empty()) return 0;
  std::vector<std::string> parts;
  if (native[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    AppendCanonicalComponents(std::string(cwd) + "/", &parts);
  }
  AppendCanonicalComponents(native, &parts);
  std::string full;
  for (const std::string& part : parts) full += '\\' + part;
  if (full.empty() || native.back() == '/') full += '\\';
  std::u16string wide = StandinWideName(full.c_str());
  if (!buffer || wide.size() + 1 > size) return static_cast<DWORD>(wide.size() + 1);
  memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  if (filePart && wide.back() != u'\\') *filePart = buffer + wide.rfind(u'\\') + 1;
  return static_cast<DWORD>(wide.size());
}
