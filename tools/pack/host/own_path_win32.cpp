// The packer's own executable on Windows: GetModuleFileNameW, which
// truncates without saying so except by filling the buffer: grow it until
// the name fits.
#include <windows.h>

#include <string>
#include <system_error>

#include "tools/pack/host/own_path.h"

namespace pack {

bool OwnExecutablePath(fs::path* path, std::string* error) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      *error = "GetModuleFileNameW failed, error " + std::to_string(GetLastError());
      return false;
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    if (buffer.size() >= 32768) {  // the longest path Windows has
      *error = "GetModuleFileNameW: the name does not fit";
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
  fs::path self(buffer);
  std::error_code ec;
  fs::path canonical = fs::canonical(self, ec);
  *path = ec ? self : canonical;
  return true;
}

// The Windows build is made with mingw-w64 on Linux, and its packer runs in
// the tree only under Wine, whose kernel32 names a Unix path for Windows
// programs. Real Windows has no such function.
fs::path RecordedPath(const std::string& recorded) {
  if (recorded.empty() || recorded[0] != '/') {
    fs::path path;
    return PathFromUtf8(recorded, &path) ? path : fs::path();
  }
  typedef wchar_t*(__cdecl * DosName)(const char*);
  const DosName dosName = reinterpret_cast<DosName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  wchar_t* name = dosName ? dosName(recorded.c_str()) : nullptr;
  if (!name) return fs::path();
  fs::path out(name);
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

}  // namespace pack
