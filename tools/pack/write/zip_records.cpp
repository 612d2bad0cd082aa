#include "tools/pack/write/zip_records.h"

#include "tools/pack/host/little_endian.h"

namespace pack {

namespace {

constexpr uint32_t kVersionNeeded = 20;
constexpr uint32_t kVersionMadeBy = 0;
// For Deflate, flag bits 1 and 2 tell the level that was used: "maximum".
constexpr uint32_t kFlagMaximum = 0x2;
constexpr uint32_t kMethodDeflate = 8;

// From "version needed" to the name's length, the same in both headers.
void PutCommon(const RecordFacts& f, std::string* out) {
  AppendLe16(out, kVersionNeeded);
  AppendLe16(out, (f.deflated ? kFlagMaximum : 0) | (f.utf8Name ? kUtf8NameFlag : 0));
  AppendLe16(out, f.deflated ? kMethodDeflate : 0);
  AppendLe32(out, f.dosDateTime);  // the time, then the date
  AppendCrcAndSizes(f, out);
  AppendLe16(out, static_cast<uint32_t>(f.zipName->size()));
  AppendLe16(out, 0);  // extra field
}

}  // namespace

void AppendCrcAndSizes(const RecordFacts& f, std::string* out) {
  AppendLe32(out, f.crc);
  AppendLe32(out, f.compressedSize);
  AppendLe32(out, f.size);
}

void AppendLocalHeader(const RecordFacts& f, std::string* out) {
  AppendLe32(out, kLocalSignature);
  PutCommon(f, out);
  *out += *f.zipName;
}

void AppendCentralHeader(const RecordFacts& f, std::string* out) {
  AppendLe32(out, kCentralSignature);
  AppendLe16(out, kVersionMadeBy);
  PutCommon(f, out);
  AppendLe16(out, 0);  // comment
  AppendLe16(out, 0);  // disk number
  AppendLe16(out, 0);  // internal attributes
  AppendLe32(out, f.attributes);
  AppendLe32(out, f.localOffset);
  *out += *f.zipName;
}

void AppendEndRecord(uint32_t entries, uint32_t centralSize, uint32_t centralOffset, std::string* out) {
  AppendLe32(out, kEndSignature);
  AppendLe16(out, 0);  // this disk
  AppendLe16(out, 0);  // the central directory's disk
  AppendLe16(out, entries);
  AppendLe16(out, entries);
  AppendLe32(out, centralSize);
  AppendLe32(out, centralOffset);
  AppendLe16(out, 0);  // comment
}

}  // namespace pack
