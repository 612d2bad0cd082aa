// The archive's order: the entries by the bytes of their stored names, so
// that the same inputs always give the same archive.
#pragma once
#include <vector>

#include "tools/pack/write/entry.h"

namespace pack {

// Sorts the entries by zipName, which must all differ (so that the order is
// the one any sort gives), on up to threads threads.
void SortByStoredName(std::vector<Entry>* entries, unsigned threads);

}  // namespace pack
