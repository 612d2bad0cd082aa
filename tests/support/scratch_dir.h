// A fresh directory under the system's temporary directory for one test,
// made, examined and removed with the standard library and the system's own
// calls (never with the code under test). The one scratch directory of every
// test program, on both builds.
#pragma once
#include <filesystem>
#include <string>

#if defined(_WIN32)
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Makes and returns <temp>/zs-<tag>-<pid>-<ticks>-<serial>: unique across
// the test programs that run side by side, and across runs as well (Wine
// reuses its small process ids).
std::filesystem::path MakeScratchDirectory(const std::string& tag);
// Removes a tree with everything in it, read-only items included, without
// following its links: what a link leads to stays where it is.
void RemoveScratchDirectory(const std::filesystem::path& dir);

// A scratch directory that lives as long as the object: a member of a
// fixture is removed after TearDown, once the code under test has closed
// what it held open there (Windows cannot delete an open file).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) : root_(MakeScratchDirectory(tag)) {}
  ~ScratchDir() { RemoveScratchDirectory(root_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // The root, or an item below it ('/' in rel), in the platform's own form.
  std::string Path(const std::string& rel = "") const;
  std::filesystem::path Native(const std::string& rel) const { return std::filesystem::path(Path(rel)); }

  // A file (its directories made on the way) and a directory below the root.
  void File(const std::string& rel, const std::string& content = "x") const;
  void Folder(const std::string& rel) const;
  // Whether the item itself is there; a link counts as itself.
  bool Exists(const std::string& rel) const;
  // A directory, not a link to one.
  bool IsFolder(const std::string& rel) const;

 private:
  std::filesystem::path root_;
};
