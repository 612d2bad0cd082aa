// Directories made on the way to where --extract writes, remembered so
// that a failure takes back exactly those: DIR and the parents of DIR that
// were missing, and never one that stood before.
#pragma once
#include <string>
#include <vector>

#include "tools/pack/host/host.h"

namespace pack {

class MadeDirectories {
 public:
  // Makes dir and every missing directory above it; false with error set
  // when one cannot be made (what was made so far stays remembered).
  bool Make(const fs::path& dir, std::string* error);
  // Removes what Make made, deepest first; a directory that is not empty
  // by then holds something of someone else's and stays.
  void Remove();

 private:
  std::vector<fs::path> made_;  // outermost first
};

}  // namespace pack
