// A scratch directory of its own for each test of the path and directory
// services, made and inspected with the standard library and the system's
// own calls (not with the code under test), and the directory links those
// tests need on either build.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "support/environment_variable.h"

#if defined(_WIN32)
#  include <windows.h>
#  include <winioctl.h>
#else
#  include <stdlib.h>
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace scratch {
namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr char kSep = '\\';
inline unsigned long ProcessId() { return GetCurrentProcessId(); }
#else
constexpr char kSep = '/';
inline unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }
#endif

// ---- The temporary-directory variable ---------------------------------------------
// TMPDIR on Linux, TMP under Windows (read before TEMP); null removes it.
#if defined(_WIN32)
constexpr char kTempVariable[] = "TMP";
#else
constexpr char kTempVariable[] = "TMPDIR";
#endif
inline void SetTempVariable(const char* value) { SetVariable(kTempVariable, value); }

// Keeps the temporary-directory variable of the process as it was.
class TempVariableGuard : public SavedVariable {
 public:
  TempVariableGuard() : SavedVariable(kTempVariable) {}
};

// ---- Directory links ----------------------------------------------------------------
// Linux makes symbolic links. Windows makes a junction, which any user may.
// Wine 8 can make neither (the junction request is refused with
// ERROR_NOT_SUPPORTED, and CreateSymbolicLinkA claims success without making
// anything), but it reports a Unix symbolic link to a directory as a
// directory reparse point, so under Wine a link is made with the Unix ln.
enum class LinkKind { None, Symlink, Junction, WineUnixLink };

#if defined(_WIN32)
typedef char*(CDECL* WineUnixFileNameFn)(LPCWSTR dosName);

// The Unix path behind a Windows path under Wine; empty elsewhere.
inline std::string UnixName(const std::string& dosPath) {
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto toUnix = reinterpret_cast<WineUnixFileNameFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
  if (!toUnix) return "";
  std::wstring wide(dosPath.begin(), dosPath.end());  // the scratch paths are ASCII
  char* unixName = toUnix(wide.c_str());
  if (!unixName) return "";
  std::string result = unixName;
  HeapFree(GetProcessHeap(), 0, unixName);
  return result;
}

// Starts a Unix tool under Wine, which runs native programs as they are. The
// handle it gives for one cannot be waited for, so callers watch for the
// tool's effect instead.
inline bool RunUnix(const char* tool, const std::vector<std::string>& args) {
  std::string program = std::string("Z:\\bin\\") + tool;
  if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  std::string line = tool;
  for (const std::string& a : args) line += " \"" + a + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  if (!CreateProcessA(program.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

// Waits up to five seconds until the item at path is there (or is gone).
inline DWORD AwaitAttributes(const std::string& path, bool present) {
  DWORD a = INVALID_FILE_ATTRIBUTES;
  for (int k = 0; k < 500; ++k, Sleep(10)) {
    a = GetFileAttributesA(path.c_str());
    if ((a != INVALID_FILE_ATTRIBUTES) == present) break;
  }
  return a;
}

inline bool MakeJunction(const std::string& link, const std::string& target) {
  if (!CreateDirectoryA(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool ok = false;
  if (h != INVALID_HANDLE_VALUE) {
    std::wstring substitute = L"\\??\\" + std::wstring(target.begin(), target.end());
    std::wstring print(target.begin(), target.end());
    struct {
      DWORD tag;
      WORD dataLength, reserved;
      WORD substituteOffset, substituteLength, printOffset, printLength;
      WCHAR path[1024];
    } b = {};
    WORD sl = static_cast<WORD>(substitute.size() * 2), pl = static_cast<WORD>(print.size() * 2);
    b.tag = IO_REPARSE_TAG_MOUNT_POINT;
    b.substituteLength = sl;
    b.printOffset = static_cast<WORD>(sl + 2);
    b.printLength = pl;
    memcpy(b.path, substitute.c_str(), sl + 2);
    memcpy(reinterpret_cast<char*>(b.path) + sl + 2, print.c_str(), pl + 2);
    b.dataLength = static_cast<WORD>(8 + sl + 2 + pl + 2);
    DWORD unused = 0;
    ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, &b, 8 + b.dataLength, nullptr, 0, &unused, nullptr) != 0;
    CloseHandle(h);
  }
  if (!ok) RemoveDirectoryA(link.c_str());  // still a plain, empty directory
  return ok;
}

// Takes a directory link at path away without following it: Wine's
// RemoveDirectoryA would act on the target, so there the Unix rm does it. A
// marker file tells when rm is done; the link itself may be dangling by now,
// and Wine does not see a dangling link.
inline void RemoveLinkAt(const std::string& path) {
  std::string unixName = UnixName(path);
  if (unixName.empty()) {
    RemoveDirectoryA(path.c_str());  // a junction
    return;
  }
  std::string marker = path + ".removed";
  std::string script = "rm -f '" + unixName + "'; touch '" + unixName + ".removed'";
  if (RunUnix("sh", {"-c", script}) && AwaitAttributes(marker, true) != INVALID_FILE_ATTRIBUTES)
    DeleteFileA(marker.c_str());
}
#endif

// A link at linkPath to the directory at targetPath (both absolute).
inline LinkKind MakeDirectoryLinkAt(const std::string& linkPath, const std::string& targetPath) {
#if defined(_WIN32)
  if (MakeJunction(linkPath, targetPath)) return LinkKind::Junction;
  std::string unixTarget = UnixName(targetPath), unixLink = UnixName(linkPath);
  // -n: should the link exist already, fail rather than put one inside it.
  if (unixTarget.empty() || unixLink.empty() || !RunUnix("ln", {"-sn", unixTarget, unixLink}))
    return LinkKind::None;
  DWORD a = AwaitAttributes(linkPath, true);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) ? LinkKind::WineUnixLink : LinkKind::None;
#else
  std::error_code ec;
  fs::create_directory_symlink(targetPath, linkPath, ec);
  return ec ? LinkKind::None : LinkKind::Symlink;
#endif
}

// ---- Clean-up -------------------------------------------------------------------------
// Makes an item writable again, as the clean-up needs on Windows (read-only
// files cannot be deleted) and on POSIX (read-only directories guard their
// entries against a user who is not root). Never through a link.
inline void MakeWritable(const fs::path& p) {
#if defined(_WIN32)
  DWORD a = GetFileAttributesW(p.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_REPARSE_POINT))
    SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU);
#endif
}

// Removes a tree without following its links. The standard library would
// follow them on Windows, where it does not know reparse points.
inline void RemoveTree(const std::string& top) {
#if defined(_WIN32)
  DWORD a = GetFileAttributesA(top.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  // Under Wine the Unix rm does it at once (one by one, a directory of
  // 10,000 names takes seconds), and it never follows a link either.
  std::string unixName = UnixName(top);
  std::string marker = top + ".removed";
  if (!unixName.empty() && RunUnix("sh", {"-c", "rm -rf '" + unixName + "'; touch '" + unixName + ".removed'"}) &&
      AwaitAttributes(marker, true) != INVALID_FILE_ATTRIBUTES) {
    DeleteFileA(marker.c_str());
    return;
  }
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (a & FILE_ATTRIBUTE_DIRECTORY) RemoveLinkAt(top);
    return;  // a file link would take its target with it under Wine: left
  }
  SetFileAttributesA(top.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileA(top.c_str());
    return;
  }
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((top + "\\*").c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = data.cFileName;
      if (name != "." && name != "..") RemoveTree(top + "\\" + name);
    } while (FindNextFileA(search, &data));
    FindClose(search);
  }
  RemoveDirectoryA(top.c_str());
#else
  std::error_code ec;
  fs::path root(top);
  if (!fs::exists(fs::symlink_status(root, ec))) return;
  MakeWritable(root);
  if (fs::is_directory(fs::symlink_status(root, ec)))
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
      MakeWritable(it->path());
  fs::remove_all(root, ec);  // does not follow symbolic links
#endif
}

// ---- The scratch directory --------------------------------------------------------------

class Dir {
 public:
  // Unique across runs as well: Wine reuses its small process ids.
  explicit Dir(const char* tag) {
    static std::atomic<int> counter{0};
    auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    root_ = (fs::temp_directory_path() / ("zs-paths-" + std::to_string(ProcessId()) + "-" +
                                          std::to_string(ticks % 1000000007) + "-" + tag + "-" +
                                          std::to_string(counter++)))
                .string();
    fs::create_directories(root_);
  }
  ~Dir() { RemoveTree(root_); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  // The root, or an item below it ('/' in rel), in the platform's own form.
  std::string Path(const std::string& rel = "") const {
    if (rel.empty()) return root_;
    std::string tail = rel;
    for (char& c : tail)
      if (c == '/') c = kSep;
    return root_ + kSep + tail;
  }
  fs::path Native(const std::string& rel) const { return fs::path(Path(rel)); }

  void File(const std::string& rel, const std::string& content = "x") const {
    fs::create_directories(Native(rel).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << content;
  }
  void Folder(const std::string& rel) const { fs::create_directories(Native(rel)); }

  // Whether the item itself is there; a link counts as itself.
  bool Exists(const std::string& rel) const {
#if defined(_WIN32)
    return GetFileAttributesA(Path(rel).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    std::error_code ec;
    return fs::exists(fs::symlink_status(Native(rel), ec));
#endif
  }
  bool IsFolder(const std::string& rel) const {
#if defined(_WIN32)
    DWORD a = GetFileAttributesA(Path(rel).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(Native(rel), ec));
#endif
  }

 private:
  std::string root_;
};

// A directory link inside a scratch directory.
inline LinkKind MakeDirectoryLink(const Dir& d, const std::string& link, const std::string& target) {
  return MakeDirectoryLinkAt(d.Path(link), d.Path(target));
}
inline void RemoveLink(const Dir& d, const std::string& link, LinkKind kind) {
  if (kind == LinkKind::None) return;
#if defined(_WIN32)
  RemoveLinkAt(d.Path(link));
#else
  std::error_code ec;
  fs::remove(d.Native(link), ec);
#endif
}
}  // namespace scratch
