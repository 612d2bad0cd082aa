// ============================================================================
// The end record, found as minizip finds it and checked against the file.
//
// minizip searches the window backwards and takes the signature nearest the
// end; before that it looks for a ZIP64 locator the same way and follows it
// where it leads to a ZIP64 end record. It reads the end of the file as
// zeros and passes that as success, so a record cut short, or a trailer that
// happens to spell the signature, opens as an archive without entries. Here
// the same record is found, and what minizip takes on trust is checked.
// ============================================================================
#include "package/end_record.h"

namespace {
uint32_t Le16(const unsigned char* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Le32(const unsigned char* p) { return Le16(p) | Le16(p + 2) << 16; }

bool HasSignature(const unsigned char* p, unsigned char third, unsigned char fourth) {
  return p[0] == 0x50 && p[1] == 0x4B && p[2] == third && p[3] == fourth;
}

// The file offset of the signature nearest the end, 0 when there is none:
// like minizip, a signature at offset 0 is never found.
uint32_t FindSignature(const unsigned char* tail, uint32_t tailLength, uint32_t fileSize,
                       unsigned char third, unsigned char fourth) {
  if (tailLength < 4) return 0;
  const uint32_t tailStart = fileSize - tailLength;
  for (uint32_t i = tailLength - 4 + 1; i-- > 0;)
    if (HasSignature(tail + i, third, fourth)) return tailStart + i;
  return 0;
}

// A little-endian field of the tail at file offset at; what lies past the
// end of the file reads as zeros, as minizip reads it.
uint32_t FieldAt(const unsigned char* tail, uint32_t tailLength, uint32_t fileSize, uint32_t at,
                 int bytes) {
  const uint32_t tailStart = fileSize - tailLength;
  uint32_t value = 0;
  for (int i = bytes; i-- > 0;) {
    uint64_t pos = static_cast<uint64_t>(at) + static_cast<uint32_t>(i);
    value = value << 8 | (pos < fileSize ? tail[pos - tailStart] : 0u);
  }
  return value;
}

// Where a ZIP64 locator would send minizip, or kNoZip64Record.
uint32_t Zip64Target(const unsigned char* tail, uint32_t tailLength, uint32_t fileSize) {
  uint32_t locator = FindSignature(tail, tailLength, fileSize, 6, 7);
  if (locator == 0) return kNoZip64Record;
  uint32_t disk = FieldAt(tail, tailLength, fileSize, locator + 4, 4);
  uint32_t offsetLow = FieldAt(tail, tailLength, fileSize, locator + 8, 4);
  uint32_t offsetHigh = FieldAt(tail, tailLength, fileSize, locator + 12, 4);
  uint32_t disks = FieldAt(tail, tailLength, fileSize, locator + 16, 4);
  // minizip's 32-bit file functions cannot seek beyond 4 GiB, and it takes
  // an offset of 0 for no record at all.
  if (disk != 0 || disks != 1 || offsetHigh != 0 || offsetLow == 0 || offsetLow == kNoZip64Record)
    return kNoZip64Record;
  return offsetLow;
}
}  // namespace

int FindEndRecord(const unsigned char* tail, uint32_t tailLength, uint32_t fileSize,
                  ArchiveLayout* layout) {
  if (!tail || !layout || tailLength > fileSize) return 0;
  uint32_t at = FindSignature(tail, tailLength, fileSize, 5, 6);
  if (at == 0) return 0;
  // The whole record, with its comment, is in the file.
  if (static_cast<uint64_t>(at) + kEndRecordSize > fileSize) return 0;
  const unsigned char* r = tail + (at - (fileSize - tailLength));
  uint32_t comment = Le16(r + 20);
  if (static_cast<uint64_t>(at) + kEndRecordSize + comment > fileSize) return 0;
  // One disk; both counts the same.
  uint32_t entries = Le16(r + 10);
  if (Le16(r + 4) != 0 || Le16(r + 6) != 0 || Le16(r + 8) != entries) return 0;
  uint32_t size = Le32(r + 12);
  uint32_t offset = Le32(r + 16);
  // The directory ends where the record begins, so the archive's start
  // follows; it must not lie before the file's.
  if (static_cast<uint64_t>(offset) + size > at) return 0;
  // No entries and no directory go together; else every entry needs its
  // header.
  if ((entries == 0) != (size == 0)) return 0;
  if (static_cast<uint64_t>(entries) * kCentralHeaderSize > size) return 0;

  layout->fileSize = fileSize;
  layout->endRecord = at;
  layout->archiveStart = at - (offset + size);
  layout->directoryOffset = offset;
  layout->directorySize = size;
  layout->entries = entries;
  layout->commentLength = comment;
  layout->zip64Record = Zip64Target(tail, tailLength, fileSize);
  return 1;
}

int ArchiveLayoutHolds(const ArchiveLayout& layout, const unsigned char directoryHead[4],
                       const unsigned char zip64Head[4]) {
  if (layout.zip64Record != kNoZip64Record && HasSignature(zip64Head, 6, 6)) return 0;
  return layout.entries == 0 || HasSignature(directoryHead, 1, 2);
}
