// The stub as the packed file carries it: the stub's own bytes, or a copy
// with the icon and version resource that the command line asks for.
#pragma once
#include <vector>

#include "tools/pack/host/held_file.h"
#include "tools/pack/host/host.h"
#include "tools/pack/options.h"

namespace pack {

// Whether the options change the stub's copy (--icon, --version-string,
// --file-version).
bool ChangesStub(const Options& options);

// The rewritten copy of the stub, read through its handle. Throws Failure naming the stub or
// the icon file: an ELF stub (the Linux launcher), an icon file that is no
// icon, a stub whose resources cannot be rebuilt.
std::vector<unsigned char> RewrittenStub(HeldFile& stub, const Options& options);

}  // namespace pack
