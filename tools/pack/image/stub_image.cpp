// ============================================================================
// The image in front of the archive. Only the headers are read: the PE's
// (pe_facts.cpp), or the ELF's program and section header tables, which
// between them say where the image's own bytes end.
// ============================================================================
#include "tools/pack/image/stub_image.h"

#include <algorithm>

#include "tools/pack/host/failure.h"
#include "tools/pack/host/little_endian.h"
#include "tools/pack/image/elf_mark.h"
#include "tools/pack/image/pe_facts.h"

namespace pack {

namespace {

std::string NotOne(ImageRole role) {
  return role == ImageRole::kStub ? "is not a stub this packer knows" : "is not a packed file";
}

std::string MachineText(uint32_t machine, uint32_t elfClass) {
  return ElfMachineName(machine) + (elfClass == 2 ? " (64-bit)" : elfClass == 1 ? " (32-bit)" : " (of no known class)");
}

// Ours when the Linux launcher's mark is there, names the machine and the
// class of the header, and the file is a program (an executable or a
// position-independent one), not an object file the mark was compiled into.
void JudgeLauncherMark(const std::vector<unsigned char>& head, const ElfMark& mark, ImageFacts* facts) {
  const uint32_t type = Le16(&head[16]);
  facts->elfMachine = MachineText(Le16(&head[18]), head[4]);
  facts->elfNotProgram = type == 2 || type == 3 ? ""
                         : type == 1            ? "an object file"
                         : type == 4            ? "a core dump"
                                                : "an ELF file of type " + std::to_string(type);
  facts->elfMarked = mark.found;
  if (!mark.found) return;
  facts->elfMarkMachine = MachineText(mark.machine, mark.elfClass);
  facts->ours = facts->elfMarkMachine == facts->elfMachine && facts->elfNotProgram.empty();
  facts->launcherVersion = mark.version;
}

// Where size bytes at offset end. A 64-bit header's sum can pass 2^64 and
// wrap to a small end inside the file; past 64 bits is past any file's end.
uint64_t EndOf(uint64_t offset, uint64_t size) { return size > UINT64_MAX - offset ? UINT64_MAX : offset + size; }

ImageFacts ReadElf(const ByteSource& file, const std::string& name, const std::vector<unsigned char>& head) {
  const bool wide = head[4] == 2;
  if ((head[4] != 1 && !wide) || head[5] != 1)
    Fail(name, "starts with an ELF program of a kind this packer does not read");
  if (head.size() < (wide ? 64u : 52u)) Fail(name, "is cut short inside its ELF header");
  ImageFacts facts;
  facts.kind = ImageKind::kElf;
  uint64_t phoff = wide ? Le64(&head[32]) : Le32(&head[28]);
  uint64_t shoff = wide ? Le64(&head[40]) : Le32(&head[32]);
  uint32_t phentsize = Le16(&head[wide ? 54 : 42]), phnum = Le16(&head[wide ? 56 : 44]);
  uint32_t shentsize = Le16(&head[wide ? 58 : 46]), shnum = Le16(&head[wide ? 60 : 48]);
  facts.imageEnd = wide ? 64 : 52;
  auto table = [&](uint64_t offset, uint32_t entrySize, uint32_t count) {
    const uint64_t bytes = uint64_t{entrySize} * count;
    if (offset > file.size() || bytes > file.size() - offset) Fail(name, "is cut short inside its ELF headers");
    std::vector<unsigned char> t(static_cast<size_t>(bytes));
    if (!t.empty() && !file.ReadExact(offset, t.size(), &t)) Fail(name, "is cut short inside its ELF headers");
    facts.imageEnd = std::max(facts.imageEnd, offset + t.size());
    return t;
  };
  // The program headers, read once: where their bytes end, and the notes
  // that carry the mark (read only from headers that hold their alignment).
  std::vector<unsigned char> programs = table(phoff, phentsize, phnum);
  const bool whole = phentsize >= (wide ? 56u : 32u);
  std::vector<ElfSegment> segments;
  for (uint32_t i = 0; i < phnum && phentsize >= (wide ? 40u : 20u); ++i) {
    const unsigned char* p = &programs[static_cast<size_t>(phentsize) * i];
    ElfSegment segment;
    segment.type = Le32(p);
    segment.offset = wide ? Le64(p + 8) : Le32(p + 4);
    segment.fileSize = wide ? Le64(p + 32) : Le32(p + 16);
    if (whole) segment.align = wide ? Le64(p + 48) : Le32(p + 28);
    facts.imageEnd = std::max(facts.imageEnd, EndOf(segment.offset, segment.fileSize));
    segments.push_back(segment);
  }
  std::vector<unsigned char> sections = table(shoff, shentsize, shnum);
  for (uint32_t i = 0; i < shnum && shentsize >= (wide ? 40u : 24u); ++i) {
    const unsigned char* s = &sections[static_cast<size_t>(shentsize) * i];
    if (Le32(s + 4) == 8) continue;  // SHT_NOBITS: no bytes in the file
    uint64_t offset = wide ? Le64(s + 24) : Le32(s + 16), size = wide ? Le64(s + 32) : Le32(s + 20);
    facts.imageEnd = std::max(facts.imageEnd, EndOf(offset, size));
  }
  if (facts.imageEnd > file.size()) Fail(name, "is cut short inside its ELF program");
  uint32_t machine = Le16(&head[18]);
  facts.description = std::string(wide ? "ELF 64-bit" : "ELF 32-bit") + " for " + ElfMachineName(machine);
  JudgeLauncherMark(head, whole ? ReadElfMark(file, segments) : ElfMark(), &facts);
  return facts;
}

}  // namespace

ImageFacts ReadImageFacts(const ByteSource& file, const std::string& name, ImageRole role) {
  std::vector<unsigned char> head = file.Read(0, 64);
  if (head.size() >= 64 && head[0] == 'M' && head[1] == 'Z') return ReadPeFacts(file, name, NotOne(role));
  if (head.size() >= 16 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F')
    return ReadElf(file, name, head);
  if (file.size() == 0) Fail(name, "is empty");
  if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') Fail(name, "is cut short inside its DOS header");
  if (role == ImageRole::kStub)
    Fail(name, NotOne(role) + ": it is neither a PE image (the Windows stub) nor an ELF image "
                              "(the Linux launcher)");
  Fail(name, "is not a packed file: it does not start with a PE (or ELF) program");
}

}  // namespace pack
