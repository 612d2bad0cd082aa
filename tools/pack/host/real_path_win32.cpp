#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

#include "tools/pack/host/real_path.h"

namespace pack {

namespace {

typedef DWORD(WINAPI* FinalPathFunction)(HANDLE, wchar_t*, DWORD, DWORD);

// Rare: the path was just looked at. The code is enough to go on.
std::string ErrorText(DWORD code) {
  return "cannot be followed to the file it names (Windows error " + std::to_string(code) + ")";
}

// "\\?\C:\dir" as "C:\dir", "\\?\UNC\server\share" as "\\server\share".
std::wstring WithoutLongPrefix(const std::wstring& path) {
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + path.substr(8);
  if (path.compare(0, 4, L"\\\\?\\") == 0 && path.size() >= 6 && path[5] == L':') return path.substr(4);
  return path;
}

}  // namespace

bool ResolvePath(const fs::path& path, fs::path* resolved, std::string* error) {
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = ErrorText(GetLastError());
    return false;
  }
  // Windows Vista and later name the file the handle holds, links
  // followed (Wine follows Unix links there too); before them there are
  // no file links to follow, and the full path says it all.
  static const FinalPathFunction finalPath = reinterpret_cast<FinalPathFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetFinalPathNameByHandleW")));
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD n = 0;
  if (finalPath) {
    n = finalPath(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    if (n >= buffer.size()) {
      buffer.resize(n + 1);
      n = finalPath(h, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
    }
  } else {
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (n >= buffer.size()) {
      buffer.resize(n + 1);
      n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    }
  }
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (n == 0 || n >= buffer.size()) {
    *error = ErrorText(code);
    return false;
  }
  *resolved = fs::path(WithoutLongPrefix(std::wstring(buffer.data(), n)));
  return true;
}

}  // namespace pack
