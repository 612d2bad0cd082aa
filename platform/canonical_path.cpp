#include "platform/canonical_path.h"

#include "platform/path_separator.h"

bool AppendCanonicalComponents(const std::string& path, std::vector<std::string>* parts) {
  bool inside = true;
  size_t i = 0;
  const bool trailing = !path.empty() && IsPathSeparator(path.back());
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsPathSeparator(path[j])) ++j;
    // The component is path[i, i + n): judged in place, copied once if kept.
    const char* part = path.data() + i;
    size_t n = j - i;
    const bool last = j >= path.size() && !trailing;
    i = j + 1;
    if (n == 0 || (n == 1 && part[0] == '.')) continue;
    if (n == 2 && part[0] == '.' && part[1] == '.') {
      if (parts->empty())
        inside = false;
      else
        parts->pop_back();
      continue;
    }
    if (n >= 2 && part[n - 1] == '.' && part[n - 2] != '.') --n;
    if (last)
      while (n > 0 && (part[n - 1] == '.' || part[n - 1] == ' ')) --n;
    if (n > 0) parts->emplace_back(part, n);
  }
  return inside;
}
