// The checksum of a PE image, as the linker writes it into the optional
// header and imagehlp's CheckSumMappedFile computes it.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace pack {

// The checksum of the file's bytes, the checksum field itself (4 bytes at
// checksumOffset) counted as zero.
uint32_t PeChecksum(const std::vector<unsigned char>& file, size_t checksumOffset);

}  // namespace pack
