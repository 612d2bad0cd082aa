// The records of the package archive, byte for byte: local header, central
// directory header, end record. What every record says is fixed: version
// made by 0 (MS-DOS, as the external attributes are), version needed 2.0,
// no extra field, no comment, no data descriptor, no ZIP64; flag bit 11
// for a name in UTF-8.
#pragma once
#include <stdint.h>

#include <string>

namespace pack {

// What the records say of one entry.
struct RecordFacts {
  const std::string* zipName = nullptr;  // the stored name
  bool utf8Name = false;                  // in UTF-8: flag bit 11
  bool deflated = false;                  // method 8 (else 0, stored)
  uint32_t dosDateTime = 0;
  uint32_t crc = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
  uint32_t attributes = 0;               // the external attributes
  uint32_t localOffset = 0;              // of the local header, from the archive's start
};

// The records' signatures and the local header's fixed part, which the
// view reads by as well.
constexpr uint32_t kLocalSignature = 0x04034b50;    // "PK\3\4"
constexpr uint32_t kCentralSignature = 0x02014b50;  // "PK\1\2"
constexpr uint32_t kEndSignature = 0x06054b50;      // "PK\5\6"
constexpr uint32_t kLocalHeaderBytes = 30;    // without the name
constexpr uint32_t kCentralHeaderBytes = 46;  // without the name
// Flag bit 11: the entry's name is UTF-8, not in the OEM code page.
constexpr uint32_t kUtf8NameFlag = 0x800;
// Where the CRC-32 and the two sizes sit in a local header.
constexpr uint32_t kLocalCrcOffset = 14;

// Appends the record to out.
void AppendLocalHeader(const RecordFacts& facts, std::string* out);
void AppendCentralHeader(const RecordFacts& facts, std::string* out);
void AppendEndRecord(uint32_t entries, uint32_t centralSize, uint32_t centralOffset, std::string* out);
// CRC-32, compressed size and size as they follow kLocalCrcOffset.
void AppendCrcAndSizes(const RecordFacts& facts, std::string* out);

}  // namespace pack
