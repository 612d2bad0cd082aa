// The Linux launcher's mark (launcher/linux_mark.h) as the packer reads it
// from an ELF stub's PT_NOTE segments, and the names of ELF machines.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "tools/pack/host/byte_source.h"

namespace pack {

struct ElfMark {
  bool found = false;
  uint32_t machine = 0;   // the ELF machine the launcher was built for
  uint32_t elfClass = 0;  // 1: 32-bit, 2: 64-bit
  std::string version;
};

// One program header as the ELF reader (stub_image.cpp) reads it.
struct ElfSegment {
  uint32_t type = 0;
  uint64_t offset = 0, fileSize = 0;  // its bytes in the file
  uint64_t align = 0;
};

// The mark in the notes of the PT_NOTE segments among these. A note that
// runs past its segment or the file ends the look at that segment.
ElfMark ReadElfMark(const ByteSource& file, const std::vector<ElfSegment>& segments);

// "x86-64", "i386", "AArch64", ..., or "machine N".
std::string ElfMachineName(uint32_t machine);

}  // namespace pack
