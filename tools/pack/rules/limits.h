// What the launcher can read, so what the packer must refuse beyond. The
// launcher's minizip reads ZIP without ZIP64, through the launcher's own
// file functions (package/archive_file.cpp), which keep 32-bit positions
// and tell them to minizip as a long, 32-bit signed on Windows.
#pragma once
#include <stdint.h>

namespace pack {

// The 16-bit entry count of the end record.
constexpr uint32_t kMaxEntries = 65535;
// The launcher's name buffer is 500 bytes with the terminating NUL.
constexpr uint32_t kMaxNameBytes = 499;
// 32-bit sizes, and 0xFFFFFFFF itself marks a ZIP64 size.
constexpr uint64_t kMaxEntryBytes = 0xFFFFFFFEu;
// The whole packed file, stub and trailer included: beyond 2 GiB - 1 a
// position no longer fits minizip's long, and the launcher refuses such a
// file before it opens the archive (CheckLayout, package/archive.cpp).
constexpr uint64_t kMaxPackedBytes = 0x7FFFFFFFu;
// The trailer behind the archive: its length, 4 bytes. (The end record
// the archive ends with is package/end_record.h's kEndRecordSize.)
constexpr uint64_t kTrailerBytes = 4;

// MS-DOS attributes stored as the external attributes (upper 16 bits zero).
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrHidden = 0x02;
constexpr uint32_t kAttrDirectory = 0x10;
constexpr uint32_t kAttrArchive = 0x20;

}  // namespace pack
