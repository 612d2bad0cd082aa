#include "tools/pack/image/elf_mark.h"

#include <string.h>

#include "launcher/linux_mark.h"
#include "tools/pack/host/little_endian.h"
#include "tools/pack/image/align.h"

namespace pack {

namespace {

constexpr uint32_t kNoteSegment = 4;  // PT_NOTE
// Notes are a few bytes; a segment claiming more is not read past this.
constexpr uint64_t kMaxNoteBytes = 64 * 1024;

bool ReadMarkNotes(const std::vector<unsigned char>& notes, uint64_t align, ElfMark* mark) {
  const size_t ownerBytes = sizeof zipstub::kLinuxMarkOwner;
  for (uint64_t at = 0; at + 12 <= notes.size();) {
    const uint64_t nameSize = Le32(&notes[at]), descSize = Le32(&notes[at + 4]), type = Le32(&notes[at + 8]);
    const uint64_t name = at + 12, desc = name + AlignUp(nameSize, align), end = desc + AlignUp(descSize, align);
    if (desc + descSize > notes.size()) return false;
    if (type == zipstub::kLinuxMarkType && nameSize == ownerBytes &&
        memcmp(&notes[name], zipstub::kLinuxMarkOwner, ownerBytes) == 0 && descSize >= 5 &&
        notes[desc + descSize - 1] == 0) {
      mark->found = true;
      mark->machine = Le16(&notes[desc]);
      mark->elfClass = notes[desc + 2];
      mark->version.assign(reinterpret_cast<const char*>(&notes[desc + 4]));
      return true;
    }
    at = end;
  }
  return false;
}

}  // namespace

ElfMark ReadElfMark(const ByteSource& file, const std::vector<ElfSegment>& segments) {
  ElfMark mark;
  for (const ElfSegment& segment : segments) {
    if (segment.type != kNoteSegment || segment.fileSize > kMaxNoteBytes || segment.offset > file.size()) continue;
    const std::vector<unsigned char> notes = file.Read(segment.offset, static_cast<size_t>(segment.fileSize));
    if (ReadMarkNotes(notes, segment.align == 8 ? 8 : 4, &mark)) return mark;
  }
  return mark;
}

std::string ElfMachineName(uint32_t machine) {
  switch (machine) {
    case 3: return "i386";
    case 40: return "ARM";
    case 62: return "x86-64";
    case 183: return "AArch64";
    case 243: return "RISC-V";
    case 21: return "PowerPC 64";
    case 258: return "LoongArch";
  }
  return "machine " + std::to_string(machine);
}

}  // namespace pack
