// The packer's inputs turned into entries: a file goes in under its own
// name, a directory with everything below it, relative to it. An empty
// directory below an input gets a directory entry so that the launcher
// recreates it; other directories are made on the way to their files.
#pragma once
#include <vector>

#include "entry.h"

namespace pack {

// Appends the entries of every input (unsorted, names unchecked). The file
// skip (the output being written) is left out wherever it turns up.
// Throws Failure for an input that cannot be read.
void CollectInputs(const std::vector<fs::path>& inputs, const fs::path& skip, std::vector<Entry>* entries);

// The attributes an entry stores for a file with these facts.
uint32_t FileAttributes(const FileFacts& facts);

}  // namespace pack
