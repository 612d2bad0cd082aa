// Where the packed file may go. The packer runs on people's own build
// trees, so before anything is written the output is followed to the file
// it names and compared, by file identity rather than by spelling, with
// everything the packer was given: it must be none of the stub, the input
// files and directories, and nothing inside an input directory; and what
// stands there already must be a regular file (or a symbolic link to one,
// which is written through: the link stays, its target gets the packed
// file; on POSIX only a link the kernel's protected_symlinks rule would
// follow in a shared directory, host/real_path_posix.cpp).
#pragma once
#include <vector>

#include "tools/pack/host/host.h"

namespace pack {

// The file to write: the existing file the output names (the file at the
// end of its links), or the output itself when there is none yet. Throws
// Failure, one line naming the output and what it would harm. stubIdentity:
// the stub's as the packing holds it open.
fs::path CheckOutput(const fs::path& output, const fs::path& stub, const FileIdentity& stubIdentity,
                     const std::vector<fs::path>& inputs);

}  // namespace pack
