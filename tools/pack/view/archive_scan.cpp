// ============================================================================
// Finding and walking the archive. What the launcher decides is decided
// here by the same code (FindEndRecord, ArchiveLayoutHolds); where it
// refuses, the record is looked at again only to say why, in words.
// ============================================================================
#include "tools/pack/view/archive_scan.h"

#include <string.h>

#include <algorithm>

#include "tools/pack/host/little_endian.h"
#include "tools/pack/view/minizip_extra.h"
#include "tools/pack/write/zip_records.h"

namespace pack {

namespace {

// How far back a record outside the window is still looked for, to say
// that it is there.
constexpr uint64_t kLookBehind = 16 * 1024 * 1024;

// The offset of the last "PK\5\6" in bytes[0, n), or SIZE_MAX.
size_t LastEndSignature(const std::vector<unsigned char>& bytes) {
  for (size_t i = bytes.size() < 4 ? 0 : bytes.size() - 3; i-- > 0;)
    if (bytes[i] == 0x50 && bytes[i + 1] == 0x4B && bytes[i + 2] == 5 && bytes[i + 3] == 6) return i;
  return SIZE_MAX;
}

// An end record outside the window: where it stands, if anywhere in the
// look-behind, counted from the end of the file.
uint64_t EndRecordBeyondWindow(ByteFile& file, uint64_t windowStart) {
  uint64_t from = windowStart > kLookBehind ? windowStart - kLookBehind : 0;
  // Overlapping steps, backwards, so that a signature across a step is seen.
  const uint64_t step = 1 << 20;
  for (uint64_t end = windowStart + 3; end > from;) {
    uint64_t start = end - from > step ? end - step : from;
    std::vector<unsigned char> chunk = file.Read(start, static_cast<size_t>(end - start));
    size_t at = LastEndSignature(chunk);
    if (at != SIZE_MAX) return start + at;
    if (start == from) break;
    end = start + 3;
  }
  return UINT64_MAX;
}

// Why the launcher finds no archive it can read: the record nearest the
// end looked at field by field, as FindEndRecord judges it.
std::string WhyNoEndRecord(ByteFile& file, const ImageFacts& image, const std::vector<unsigned char>& tail) {
  const uint64_t size = file.size(), tailStart = size - tail.size();
  size_t at = LastEndSignature(tail);
  if (at == SIZE_MAX || tailStart + at == 0) {
    uint64_t beyond = EndRecordBeyondWindow(file, tailStart);
    if (beyond == UINT64_MAX)
      return "no ZIP archive found: there is no end-of-central-directory record in the last " +
             Thousands(kEndSearchWindow) + " bytes, where the launcher looks for it (a file cut short?)";
    std::string why = "the archive's end record lies " + Thousands(size - beyond) +
                      " bytes before the end of the file; the launcher searches only the last " +
                      Thousands(kEndSearchWindow);
    if (image.certificateSize && image.certificateOffset > beyond)
      why += ", and the signature behind the archive takes " + Thousands(size - image.certificateOffset) +
             " of them (see --help: a signature block may take at most " +
             Thousands(kEndSearchWindow - (image.certificateOffset - beyond)) + " here)";
    return why;
  }
  std::vector<unsigned char> r(tail.begin() + at, tail.end());
  const uint64_t pos = tailStart + at;
  const std::string where = "the end record at offset " + Thousands(pos);
  if (r.size() < kEndRecordSize) return where + " is cut short by the end of the file";
  uint32_t entriesHere = Le16(&r[8]), entries = Le16(&r[10]);
  uint32_t dirSize = Le32(&r[12]), dirOffset = Le32(&r[16]), comment = Le16(&r[20]);
  if (r.size() < kEndRecordSize + comment)
    return where + " has a comment of " + Thousands(comment) + " bytes that runs past the end of the file";
  if (Le16(&r[4]) != 0 || Le16(&r[6]) != 0)
    return where + " names disk " + std::to_string(Le16(&r[4])) + " (directory on disk " +
           std::to_string(Le16(&r[6])) + "): the launcher reads single-disk archives only";
  if (entriesHere != entries)
    return where + " counts " + Thousands(entriesHere) + " entries on this disk but " + Thousands(entries) +
           " in all";
  if (uint64_t{dirOffset} + dirSize > pos)
    return where + " puts a central directory of " + Thousands(dirSize) + " bytes at archive offset " +
           Thousands(dirOffset) + ": the archive would begin before the file does";
  if ((entries == 0) != (dirSize == 0) || uint64_t{entries} * kCentralHeaderSize > dirSize)
    return where + " counts " + Thousands(entries) + " entries in a central directory of " + Thousands(dirSize) +
           " bytes";
  return where + " is not one the launcher can read";
}

// The sizes and offset as minizip takes them. stream: the file from the
// entry's extra data on.
void TakeSizes(const unsigned char* stream, size_t streamLength, StoredEntry* e) {
  constexpr uint64_t kMarked = 0xFFFFFFFFu;
  const MinizipEntryValues v =
      ReadExtraAsMinizip(e->size, e->packedSize, e->localOffset, e->extraLength, stream, streamLength);
  const std::string where = v.pastField ? " (read from beyond its ZIP64 extra field, which is too short)" : "";
  // The launcher refuses a size that is still 0xFFFFFFFF or larger; an
  // offset past 32 bits is one its reader cannot seek to.
  if (v.size == kMarked || v.packedSize == kMarked)
    e->sizeProblem = "has a size of 0xFFFFFFFF in its central directory header that no ZIP64 extra field "
                     "replaces" + where;
  else if (v.size > kMarked || v.packedSize > kMarked)
    e->sizeProblem = "has a size of 4 GiB or more" + where + ", beyond what the launcher can hold";
  else if (v.localOffset >= kMarked)
    e->sizeProblem = "has its local header at an offset of 4 GiB or more" + where + ", where the launcher "
                     "cannot seek";
  e->zip64FieldShort = v.pastField;
  e->size = static_cast<uint32_t>(v.size);
  e->packedSize = static_cast<uint32_t>(v.packedSize);
  e->localOffset = static_cast<uint32_t>(v.localOffset);
}

// The directory as the launcher's walk reads it: header after header from
// its start; the end of the directory ends the walk, and the count must be
// what the end record says.
void WalkDirectory(ByteFile& file, ArchiveScan* scan) {
  const ArchiveLayout& l = scan->layout;
  const uint64_t start = DirectoryStart(l);
  // The directory and the rest of the file behind it, read at once:
  // minizip may read an entry's extra data on past the directory, up to
  // the end of the file (the end record lies within its last 64 KiB).
  const std::vector<unsigned char> stream =
      start < file.size() ? file.Read(start, static_cast<size_t>(file.size() - start)) : std::vector<unsigned char>();
  const size_t directoryBytes = static_cast<size_t>(std::min<uint64_t>(l.directorySize, stream.size()));
  uint64_t pos = 0;
  while (pos < directoryBytes) {
    const std::string where = "the central directory header at offset " + Thousands(start + pos);
    if (directoryBytes - pos < kCentralHeaderSize || Le32(&stream[pos]) != kCentralSignature) {
      scan->walkProblems.push_back(where + " is not one (entry " + Thousands(scan->entries.size() + 1) + ")");
      return;
    }
    const unsigned char* h = &stream[pos];
    StoredEntry e;
    e.headerAt = start + pos;
    e.madeBy = Le16(h + 4);
    e.needed = Le16(h + 6);
    e.flags = Le16(h + 8);
    e.method = Le16(h + 10);
    e.dosDateTime = Le16(h + 14) << 16 | Le16(h + 12);
    e.crc = Le32(h + 16);
    e.packedSize = Le32(h + 20);
    e.size = Le32(h + 24);
    const uint32_t nameLength = Le16(h + 28);
    e.extraLength = Le16(h + 30);
    e.commentLength = Le16(h + 32);
    e.externalAttributes = Le32(h + 38);
    e.localOffset = Le32(h + 42);
    uint64_t next = pos + kCentralHeaderSize + nameLength + e.extraLength + e.commentLength;
    if (next > directoryBytes) {
      scan->walkProblems.push_back(where + " runs past the end of the central directory");
      return;
    }
    e.name.assign(reinterpret_cast<const char*>(h) + kCentralHeaderSize, nameLength);
    const size_t extraAt = pos + kCentralHeaderSize + nameLength;
    TakeSizes(stream.data() + extraAt, stream.size() - extraAt, &e);
    scan->entries.push_back(std::move(e));
    pos = next;
  }
  if (scan->entries.size() != l.entries)
    scan->walkProblems.push_back("the end record counts " + Thousands(l.entries) + " entries, the central directory holds " +
                                 Thousands(scan->entries.size()));
}

}  // namespace

ArchiveScan ScanArchive(ByteFile& file, const ImageFacts& image) {
  ArchiveScan scan;
  scan.fileSize = file.size();
  if (file.size() > 0xFFFFFFFFu) {
    scan.openProblem = "the file is " + Thousands(file.size()) + " bytes; the launcher reads files below 2 GiB";
    return scan;
  }
  const uint32_t size = static_cast<uint32_t>(file.size());
  const uint32_t tailLength = std::min(size, kEndSearchWindow);
  std::vector<unsigned char> tail = file.Read(size - tailLength, tailLength);
  if (tail.size() != tailLength || !FindEndRecord(tail.data(), tailLength, size, &scan.layout)) {
    scan.openProblem = WhyNoEndRecord(file, image, tail);
    return scan;
  }
  scan.found = true;
  scan.archiveEnd = uint64_t{scan.layout.endRecord} + kEndRecordSize + scan.layout.commentLength;
  if (scan.layout.endRecord >= 20) {
    std::vector<unsigned char> locator = file.Read(scan.layout.endRecord - 20, 4);
    scan.zip64Locator = locator.size() == 4 && Le32(locator.data()) == 0x07064B50;
  }
  unsigned char directoryHead[4] = {}, zip64Head[4] = {};
  std::vector<unsigned char> d = file.Read(DirectoryStart(scan.layout), 4);
  memcpy(directoryHead, d.data(), d.size());
  if (scan.layout.zip64Record != kNoZip64Record) {
    std::vector<unsigned char> z = file.Read(scan.layout.zip64Record, 4);
    memcpy(zip64Head, z.data(), z.size());
  }
  if (!ArchiveLayoutHolds(scan.layout, directoryHead, zip64Head)) {
    bool zip64 = scan.layout.zip64Record != kNoZip64Record && Le32(zip64Head) == 0x06064B50;
    scan.openProblem = zip64 ? "the archive has a ZIP64 end record, which the launcher does not read"
                             : "no central directory header stands at offset " +
                                   Thousands(DirectoryStart(scan.layout)) + ", where the end record puts it";
  } else if (file.size() >= kLauncherFileLimit) {
    scan.openProblem = "the file is " + Thousands(file.size()) + " bytes; the launcher reads files below 2 GiB";
  } else {
    scan.opens = true;
  }
  if (scan.opens || file.size() >= kLauncherFileLimit) WalkDirectory(file, &scan);
  return scan;
}

}  // namespace pack
