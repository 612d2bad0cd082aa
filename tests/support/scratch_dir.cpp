#include "support/scratch_dir.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <system_error>

#if defined(_WIN32)
#  include <windows.h>

#  include "support/directory_links.h"
#  include "support/wine_unix.h"
#else
#  include <sys/stat.h>
#  include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

unsigned long ProcessId() {
#if defined(_WIN32)
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

#if !defined(_WIN32)
// Read-only directories guard their entries against a user who is not root;
// never through a link.
void MakeWritable(const fs::path& p) {
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU);
}
#endif

#if defined(_WIN32)
// The standard library would follow links here, where it does not know
// reparse points; read-only files cannot be deleted until made writable.
void RemoveTree(const std::string& top) {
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
}
#endif

}  // namespace

fs::path MakeScratchDirectory(const std::string& tag) {
  static std::atomic<int> serial{0};
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  fs::path dir = fs::temp_directory_path() / ("zs-" + tag + "-" + std::to_string(ProcessId()) + "-" +
                                              std::to_string(ticks % 1000000007) + "-" +
                                              std::to_string(++serial));
  fs::create_directories(dir);
  return dir;
}

void RemoveScratchDirectory(const fs::path& dir) {
#if defined(_WIN32)
  RemoveTree(dir.string());
#else
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return;
  MakeWritable(dir);
  if (fs::is_directory(fs::symlink_status(dir, ec)))
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      MakeWritable(it->path());
  fs::remove_all(dir, ec);  // does not follow symbolic links
#endif
}

std::string ScratchDir::Path(const std::string& rel) const {
  std::string root = root_.string();
  if (rel.empty()) return root;
  std::string tail = rel;
  for (char& c : tail)
    if (c == '/') c = kPathSeparator;
  return root + kPathSeparator + tail;
}

void ScratchDir::File(const std::string& rel, const std::string& content) const {
  fs::create_directories(Native(rel).parent_path());
  std::ofstream(Native(rel), std::ios::binary) << content;
}

void ScratchDir::Folder(const std::string& rel) const { fs::create_directories(Native(rel)); }

bool ScratchDir::Exists(const std::string& rel) const {
#if defined(_WIN32)
  return GetFileAttributesA(Path(rel).c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  std::error_code ec;
  return fs::exists(fs::symlink_status(Native(rel), ec));
#endif
}

bool ScratchDir::IsFolder(const std::string& rel) const {
#if defined(_WIN32)
  DWORD a = GetFileAttributesA(Path(rel).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
#else
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(Native(rel), ec));
#endif
}
