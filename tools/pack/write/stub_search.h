// The stub the packer puts in front: the one --stub names, else the Windows
// stub installed beside the packer, so that an installed packer (or one
// just built in this tree) needs no --stub.
#pragma once
#include <vector>

#include "tools/pack/host/host.h"
#include "tools/pack/options.h"

namespace pack {

// Where a packer at this path (its canonical path) looks, in order:
// <prefix>/share/zipstub/launcher.exe for <prefix>/bin/zipstub-pack, as
// the install lays it out; then, for a packer in a build tree's
// build/<preset>/bin/, the Windows build's build/win32/bin/launcher.exe.
std::vector<fs::path> DefaultStubPlaces(const fs::path& packer);

// --stub's file, else the first of DefaultStubPlaces that is there. Fails
// with one line naming every place it looked when none is.
fs::path StubToUse(const Options& options);

}  // namespace pack
