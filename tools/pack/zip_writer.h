// The package archive, written with minizip's zip interface into a file of
// its own, so that every offset in it counts from its own first byte.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "entry.h"

namespace pack {

struct ArchiveSettings {
  bool store = false;          // method 0 instead of Deflate at level 9
  uint64_t maxBytes = 0;       // refuse to grow beyond this
  std::string outputName;      // the output, named in every failure of writing
};

// Writes the entries, in their order, to path. Throws Failure.
void WriteArchive(const std::vector<Entry>& entries, const fs::path& path, const ArchiveSettings& settings);

}  // namespace pack
