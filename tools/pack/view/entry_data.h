// An entry's data read as the launcher reads it: the local header must
// agree with the central one as minizip requires, the method must be
// stored or Deflate, and all of the data must arrive with its CRC-32 and
// length.
#pragma once
#include <stdint.h>

#include <functional>
#include <string>

#include "tools/pack/view/archive_scan.h"

namespace pack {

struct DataCheck {
  bool ok = false;
  std::string problem;  // what the launcher meets instead, when not ok
  uint64_t length = 0;  // bytes delivered
  uint32_t crc = 0;
};

// Receives the data as it arrives; false stops the reading (the sink's
// own failure, which it reports itself).
using DataSink = std::function<bool(const unsigned char* data, size_t size)>;

// Why the launcher refuses to open this entry's data at all (the
// encryption flag, the method, the local header), or "".
std::string EntryOpenProblem(ByteFile& file, const ArchiveLayout& layout, const StoredEntry& entry);

// Reads the whole entry; sink may be empty.
DataCheck ReadEntryData(ByteFile& file, const ArchiveLayout& layout, const StoredEntry& entry,
                        const DataSink& sink);

}  // namespace pack
