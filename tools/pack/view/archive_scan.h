// The package archive as the launcher finds and walks it: the end record
// in the last 65,535 bytes, checked against the file by the launcher's own
// rule (package/end_record), then the central directory header by header
// up to the end record, as the launcher's walk reads it.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "package/end_record.h"
#include "tools/pack/host/byte_file.h"
#include "tools/pack/image/stub_image.h"
#include "tools/pack/text/thousands.h"

namespace pack {

struct StoredEntry {
  uint64_t headerAt = 0;  // file offset of its central directory header
  uint32_t madeBy = 0, needed = 0, flags = 0, method = 0;
  uint32_t dosDateTime = 0;  // date in the upper half, time in the lower
  // The sizes and the offset as the launcher's minizip takes them: from the
  // ZIP64 extra field where the header's own field says 0xFFFFFFFF (the
  // low 32 bits; sizeProblem tells of a value beyond them).
  uint32_t crc = 0, packedSize = 0, size = 0;
  uint32_t externalAttributes = 0;
  uint32_t localOffset = 0;  // from the archive's start
  std::string name;          // the stored bytes
  uint32_t extraLength = 0, commentLength = 0;
  // Why the launcher refuses those values ("" when it takes them), and
  // whether one of them came from beyond a ZIP64 field too short for it.
  std::string sizeProblem;
  bool zip64FieldShort = false;
};

struct ArchiveScan {
  uint64_t fileSize = 0;
  // Whether the launcher's reader opens the archive, and why not.
  bool found = false;  // an end record the launcher takes, the layout filled
  bool opens = false;
  std::string openProblem;
  ArchiveLayout layout = {};
  uint64_t archiveEnd = 0;  // past the end record and its comment
  bool zip64Locator = false;  // a ZIP64 locator just before the end record
  std::vector<StoredEntry> entries;
  // What the walk meets that fails the package: a header that is not one,
  // a directory that runs past the end record, a count that disagrees.
  std::vector<std::string> walkProblems;
};

// The launcher's positions are 32-bit signed.
constexpr uint64_t kLauncherFileLimit = 0x80000000u;

// Throws Failure only when the file cannot be read.
ArchiveScan ScanArchive(ByteFile& file, const ImageFacts& image);

}  // namespace pack
