// The packed file: the stub's bytes unchanged, the package archive, and the
// trailer (the archive's length, 4 bytes little-endian). Written in one pass
// under a temporary name beside the output and renamed at the end, so that
// a failure never leaves a half-written output behind.
#pragma once
#include <stdint.h>

#include <vector>

#include "entry.h"
#include "host.h"
#include "zip_writer.h"

namespace pack {

// Throws Failure; the temporary file is the caller's to remove.
void WritePackedFile(const fs::path& stub, uint64_t stubSize, const std::vector<Entry>& entries,
                     const ArchiveSettings& settings, const fs::path& temporary, const fs::path& output);

// The trailer for an archive of this length.
void TrailerBytes(uint32_t archiveLength, unsigned char out[4]);

}  // namespace pack
