// The packer's stdio files: one holder that closes a FILE when it goes, and
// one close for files that were written (whose errors must not pass unseen).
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

}  // namespace pack
