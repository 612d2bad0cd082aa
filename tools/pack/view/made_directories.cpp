#include "tools/pack/view/made_directories.h"

#include <system_error>

namespace pack {

bool MadeDirectories::Make(const fs::path& dir, std::string* error) {
  std::vector<fs::path> missing;
  fs::path p = dir;
  // "out/a/" names the directory "out/a".
  if (p.filename().empty() && p.has_relative_path()) p = p.parent_path();
  for (; !p.empty(); p = p.parent_path()) {
    std::string why;
    FileFacts facts = ReadFileFacts(p, &why);
    if (facts.kind != FileKind::kMissing) break;
    if (!why.empty()) {
      *error = DisplayPath(p) + ": " + why;
      return false;
    }
    missing.push_back(p);
    if (p.parent_path() == p) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code ec;
    // false without an error: it stands already ("a/.." once "a" is made).
    if (fs::create_directory(*it, ec)) {
      made_.push_back(*it);
    } else if (ec) {
      *error = DisplayPath(*it) + ": " + ec.message();
      return false;
    }
  }
  return true;
}

void MadeDirectories::Remove() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    std::error_code ec;
    fs::remove(*it, ec);
  }
  made_.clear();
}

}  // namespace pack
