// ============================================================================
// GetFullPathNameA over POSIX, by Windows' rules for the canonical form of a
// path: a relative path is taken from the current directory; '/' and '\'
// both separate and runs of them count as one; "." components go, ".."
// components take the one before them away (never past the root); a
// component that ends in a single dot loses it ("b." is "b", "b.." stays),
// and the last one, unless a separator follows it, loses all its trailing
// dots and spaces. The result separates with '\', as Windows writes it, and
// keeps a trailing separator. Nothing is looked up: the path need not name
// anything. (Windows also turns a device name into its "\\.\" form; the
// launcher refuses those names before it asks.)
// ============================================================================
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/posix/standin.h"
#include "platform/posix/win_files.h"

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

void AppendComponents(const std::string& path, std::vector<std::string>* parts) {
  size_t i = 0;
  const bool trailing = !path.empty() && IsSeparator(path.back());
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsSeparator(path[j])) ++j;
    std::string part = path.substr(i, j - i);
    const bool last = j >= path.size() && !trailing;
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts->empty()) parts->pop_back();
      continue;
    }
    size_t n = part.size();
    if (n >= 2 && part[n - 1] == '.' && part[n - 2] != '.') part.pop_back();
    if (last)
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (!part.empty()) parts->push_back(part);
  }
}
}  // namespace

DWORD GetFullPathNameA(LPCSTR path, DWORD size, LPSTR buffer, LPSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!path || !*path) return 0;
  std::vector<std::string> parts;
  if (!IsSeparator(path[0])) {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    AppendComponents(StandinAnsiName(cwd) + "/", &parts);
  }
  AppendComponents(path, &parts);
  std::string full;
  for (const std::string& part : parts) full += '\\' + part;
  const bool trailing = IsSeparator(path[strlen(path) - 1]);
  if (full.empty() || trailing) full += '\\';
  DWORD result = StandinStringResult(full, buffer, size);
  if (filePart && buffer && result < size && full.back() != '\\')
    *filePart = buffer + full.rfind('\\') + 1;
  return result;
}
