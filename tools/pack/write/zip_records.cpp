#include "tools/pack/write/zip_records.h"

namespace pack {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kVersionNeeded = 20;
constexpr uint32_t kVersionMadeBy = 0;
// For Deflate, flag bits 1 and 2 tell the level that was used: "maximum".
constexpr uint32_t kFlagMaximum = 0x2;
constexpr uint32_t kMethodDeflate = 8;

void Put16(uint32_t v, std::string* out) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>(v >> 8 & 0xFF));
}

void Put32(uint32_t v, std::string* out) {
  Put16(v & 0xFFFF, out);
  Put16(v >> 16, out);
}

// From "version needed" to the name's length, the same in both headers.
void PutCommon(const RecordFacts& f, std::string* out) {
  Put16(kVersionNeeded, out);
  Put16(f.deflated ? kFlagMaximum : 0, out);
  Put16(f.deflated ? kMethodDeflate : 0, out);
  Put32(f.dosDateTime, out);  // the time, then the date
  AppendCrcAndSizes(f, out);
  Put16(static_cast<uint32_t>(f.zipName->size()), out);
  Put16(0, out);  // extra field
}

}  // namespace

void AppendCrcAndSizes(const RecordFacts& f, std::string* out) {
  Put32(f.crc, out);
  Put32(f.compressedSize, out);
  Put32(f.size, out);
}

void AppendLocalHeader(const RecordFacts& f, std::string* out) {
  Put32(kLocalSignature, out);
  PutCommon(f, out);
  *out += *f.zipName;
}

void AppendCentralHeader(const RecordFacts& f, std::string* out) {
  Put32(kCentralSignature, out);
  Put16(kVersionMadeBy, out);
  PutCommon(f, out);
  Put16(0, out);  // comment
  Put16(0, out);  // disk number
  Put16(0, out);  // internal attributes
  Put32(f.attributes, out);
  Put32(f.localOffset, out);
  *out += *f.zipName;
}

void AppendEndRecord(uint32_t entries, uint32_t centralSize, uint32_t centralOffset, std::string* out) {
  Put32(kEndSignature, out);
  Put16(0, out);  // this disk
  Put16(0, out);  // the central directory's disk
  Put16(entries, out);
  Put16(entries, out);
  Put32(centralSize, out);
  Put32(centralOffset, out);
  Put16(0, out);  // comment
}

}  // namespace pack
