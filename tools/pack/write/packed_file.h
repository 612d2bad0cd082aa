// The packed file: the stub's bytes (unchanged, or its copy with new
// resources), the package archive, and the trailer (the archive's length, 4
// bytes little-endian). Written in one pass into a temporary file beside
// the output (host/temporary_output.h) and renamed over it at the end, so
// that a failure or a signal never leaves a half-written output behind.
#pragma once
#include <stdint.h>

#include <vector>

#include "tools/pack/host/held_file.h"
#include "tools/pack/host/host.h"
#include "tools/pack/write/entry.h"
#include "tools/pack/write/zip_writer.h"

namespace pack {

// Throws Failure, the temporary file removed, also when the stub changed
// while it was held. output: the file to replace, links followed. stubCopy: the bytes that stand in front instead of the
// stub's own (its copy with new resources), of stubSize bytes. The
// archive's limit (maxBytes) is set here, from stubSize: whatever settings
// holds there is not read.
void WritePackedFile(HeldFile& stub, uint64_t stubSize, const std::vector<Entry>& entries,
                     const ArchiveSettings& settings, const fs::path& output,
                     const std::vector<unsigned char>* stubCopy = nullptr);

// The trailer for an archive of this length.
void TrailerBytes(uint32_t archiveLength, unsigned char out[4]);

}  // namespace pack
