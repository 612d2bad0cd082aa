// The stub as the packer takes it: an executable it knows (a PE image, the
// Windows stub, or an ELF image, the Linux launcher), whole as its headers
// say, and carrying no archive yet. Packing onto a packed file would give
// a file of two archives, of which the launcher reads only the last.
#pragma once
#include <stdint.h>

#include "tools/pack/host/held_file.h"
#include "tools/pack/host/host.h"
#include "tools/pack/image/stub_image.h"

namespace pack {

struct StubFacts {
  uint64_t size = 0;
  ImageFacts image;
};

// Throws Failure, one line naming the stub. Reads it through the one
// handle the packing holds (host/held_file.h).
StubFacts CheckStub(HeldFile& stub);
// Throws Failure when a stub of this size, as found or as rebuilt, leaves
// no room below the launcher's limit for even an empty archive.
void CheckStubLeavesRoom(const fs::path& stub, uint64_t size);

}  // namespace pack
