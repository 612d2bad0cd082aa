// The packer's stdio files: one holder that closes a FILE when it goes, one
// close for files that were written (whose errors must not pass unseen), and
// one loop that reads a file through from its first byte to its last.
#pragma once
#include <stdint.h>
#include <stdio.h>

#include <functional>
#include <memory>
#include <string>

#include "tools/pack/host/host.h"

namespace pack {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) fclose(f);
  }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Flushes and closes a file that was written, leaving the holder empty;
// false when some of what was written may not have arrived (LastErrorText
// says why). A plain fclose would let a full disk pass unseen.
bool CloseWritten(FilePtr& file);

// Reads the file at path through in chunks, handing each to chunk, and
// gives the number of bytes read. Throws Failure naming display when the
// file cannot be opened or read.
uint64_t ReadThrough(const fs::path& path, const std::string& display,
                     const std::function<void(const char* data, size_t size)>& chunk);

}  // namespace pack
