// The packer from its arguments to its exit status: 0 packed, 1 failed
// (nothing written), 2 wrong command line.
#pragma once
#include <string>
#include <vector>

namespace pack {

int RunPacker(const std::vector<std::string>& args);

}  // namespace pack
