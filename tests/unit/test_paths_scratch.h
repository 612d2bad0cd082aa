// A scratch directory of its own for each test of the path and directory
// services, made and inspected with the standard library (not with the code
// under test), and the few platform hooks those tests need on either build.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#if defined(_WIN32)
#  include <windows.h>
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

// Sets or (with null) removes the variable that names the temporary
// directory: TMPDIR on Linux, TMP under Windows (read before TEMP).
inline void SetTempVariable(const char* value) {
#if defined(_WIN32)
  SetEnvironmentVariableA("TMP", value);
#else
  if (value)
    setenv("TMPDIR", value, 1);
  else
    unsetenv("TMPDIR");
#endif
}

// Keeps the temporary-directory variable of the process as it was.
class TempVariableGuard {
 public:
  TempVariableGuard() {
#if defined(_WIN32)
    char buffer[1024];
    DWORD n = GetEnvironmentVariableA("TMP", buffer, sizeof buffer);
    had_ = n > 0 && n < sizeof buffer;
    if (had_) value_ = buffer;
#else
    const char* v = getenv("TMPDIR");
    had_ = v != nullptr;
    if (had_) value_ = v;
#endif
  }
  ~TempVariableGuard() { SetTempVariable(had_ ? value_.c_str() : nullptr); }

 private:
  bool had_ = false;
  std::string value_;
};

// Makes an item writable again, as the clean-up needs on Windows (read-only
// files cannot be deleted) and on POSIX (read-only directories guard their
// entries against a user who is not root).
inline void MakeWritable(const fs::path& p) {
#if defined(_WIN32)
  SetFileAttributesW(p.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU);
#endif
}

class Dir {
 public:
  explicit Dir(const char* tag) {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("zs-paths-" + std::to_string(ProcessId()) + "-" + tag + "-" + std::to_string(counter++));
    std::error_code ec;
    fs::remove_all(root_, ec);
    fs::create_directories(root_);
  }
  ~Dir() { Remove(root_); }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;

  // The root, or an item below it ('/' in rel), in the platform's own form.
  std::string Path(const std::string& rel = "") const {
    std::string p = root_.string();
    if (rel.empty()) return p;
    std::string tail = rel;
    for (char& c : tail)
      if (c == '/') c = kSep;
    return p + kSep + tail;
  }
  fs::path Native(const std::string& rel) const { return fs::path(Path(rel)); }

  void File(const std::string& rel, const std::string& content = "x") const {
    fs::create_directories(Native(rel).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << content;
  }
  void Folder(const std::string& rel) const { fs::create_directories(Native(rel)); }

  // Whether the item itself is there; a link counts as itself.
  bool Exists(const std::string& rel) const {
    std::error_code ec;
    return fs::exists(fs::symlink_status(Native(rel), ec));
  }
  bool IsFolder(const std::string& rel) const {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(Native(rel), ec));
  }

  static void Remove(const fs::path& top) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(top, ec))) return;
    MakeWritable(top);
    if (fs::is_directory(fs::symlink_status(top, ec))) {
      for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
        MakeWritable(it->path());
    }
    fs::remove_all(top, ec);
  }

 private:
  fs::path root_;
};
}  // namespace scratch
