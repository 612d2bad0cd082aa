// ============================================================================
// The sum of the file's 16-bit little-endian words with the carries folded
// back into the low 16 bits (an odd last byte counts as a word of its own),
// plus the file's length.
// ============================================================================
#include "tools/pack/image/pe_checksum.h"

namespace pack {

uint32_t PeChecksum(const std::vector<unsigned char>& file, size_t checksumOffset) {
  auto byte = [&](size_t i) -> uint32_t {
    return i >= file.size() || (i >= checksumOffset && i - checksumOffset < 4) ? 0 : file[i];
  };
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    sum += byte(i) | byte(i + 1) << 8;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + file.size());
}

}  // namespace pack
