// The packer's inputs turned into entries: a file goes in under its own
// name, a directory with everything below it, relative to it. An empty
// directory below an input gets a directory entry so that the launcher
// recreates it; other directories are made on the way to their files.
#pragma once
#include <vector>

#include "tools/pack/write/entry.h"

namespace pack {

// Appends the entries of every input (names unchecked, each directory's
// children by the bytes of their names), walking
// the directories on up to threads threads, in the order (and with the
// first failure) of a walk on one. Throws Failure for an input that cannot
// be read, and for one that is the existing output (the file to be
// replaced) under any name: packed, it would be gone.
void CollectInputs(const std::vector<fs::path>& inputs, const fs::path& output, unsigned threads,
                   std::vector<Entry>* entries);

// The attributes an entry stores for a file with these facts.
uint32_t FileAttributes(const FileFacts& facts);

}  // namespace pack
