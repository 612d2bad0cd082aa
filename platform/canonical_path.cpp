#include "platform/canonical_path.h"

#include "platform/path_separator.h"

bool AppendCanonicalComponents(const std::string& path, std::vector<std::string>* parts) {
  bool inside = true;
  size_t i = 0;
  const bool trailing = !path.empty() && IsPathSeparator(path.back());
  while (i < path.size()) {
    size_t j = i;
    while (j < path.size() && !IsPathSeparator(path[j])) ++j;
    std::string part = path.substr(i, j - i);
    const bool last = j >= path.size() && !trailing;
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts->empty())
        inside = false;
      else
        parts->pop_back();
      continue;
    }
    size_t n = part.size();
    if (n >= 2 && part[n - 1] == '.' && part[n - 2] != '.') part.pop_back();
    if (last)
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
    if (!part.empty()) parts->push_back(part);
  }
  return inside;
}
