// Where a path really leads: every symbolic link, "." and ".." resolved,
// as the system itself would follow them to open the file. The packer
// writes its output there, so that a link to the output stays a link and
// its target gets the packed file.
#pragma once
#include <string>

#include "tools/pack/host/host.h"

namespace pack {

// The absolute path of the existing file or directory that path names;
// false with error set when it names nothing or cannot be followed.
bool ResolvePath(const fs::path& path, fs::path* resolved, std::string* error);

}  // namespace pack
