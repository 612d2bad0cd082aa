// The entries that the launcher could not both write: two names that
// Windows takes for one file would overwrite each other in the work
// directory, and a file cannot be a directory of the same name.
#pragma once
#include <vector>

#include "tools/pack/write/entry.h"

namespace pack {

// Throws Failure for the first clash in the entries' order: of two files,
// the later one (naming the first); else the first file that an entry
// needs as a directory (naming the first such entry). The same failure for
// any number of threads.
void CheckCollisions(const std::vector<Entry>& entries, unsigned threads);

}  // namespace pack
