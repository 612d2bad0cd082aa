// Where the package archive stands in a file: the end record that the
// archive reader (minizip) takes, checked against the file's own bytes, so
// that nothing the record says about itself is trusted unseen. Pure logic
// over bytes the caller reads; the launcher and the packer's view of
// packed files both use it.
#pragma once
#include <stdint.h>

// The reader searches this many bytes at the end of the file.
constexpr uint32_t kEndSearchWindow = 0xFFFF;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kNoZip64Record = 0xFFFFFFFFu;

struct ArchiveLayout {
  uint32_t fileSize;
  uint32_t endRecord;        // file offset of the end-of-central-directory record
  uint32_t archiveStart;     // file offset from which the archive's offsets count
  uint32_t directoryOffset;  // as stored: from the archive's start
  uint32_t directorySize;
  uint32_t entries;          // the record's count
  uint32_t commentLength;
  // File offset of a ZIP64 end record that a locator sends the reader to,
  // to be looked at; kNoZip64Record when no locator would.
  uint32_t zip64Record;
};

// Finds the end record the reader takes in a file of fileSize bytes, whose
// last tailLength bytes are given (tailLength = the smaller of fileSize and
// kEndSearchWindow), and checks what can be checked there: the record and
// its comment lie wholly inside the file; one disk, both counts equal; the
// central directory ends where the record begins and starts inside the
// file; the count and the directory's size agree (none and empty, or room
// for that many headers). Nonzero, with the layout filled, when it holds.
int FindEndRecord(const unsigned char* tail, uint32_t tailLength, uint32_t fileSize,
                  ArchiveLayout* layout);

// The file offset of the central directory's first header.
inline uint32_t DirectoryStart(const ArchiveLayout& layout) {
  return layout.archiveStart + layout.directoryOffset;
}

// The rest of the check, on the bytes at the two places the layout names:
// directoryHead, the first 4 bytes at DirectoryStart (unread and ignored for
// an empty directory); zip64Head, the 4 bytes at zip64Record (ignored when
// there is none; zeros where the file ends first). Nonzero when the central
// directory begins with a central header, or is empty, and no ZIP64 end
// record would take the reader elsewhere: that is read by no part of the
// launcher.
int ArchiveLayoutHolds(const ArchiveLayout& layout, const unsigned char directoryHead[4],
                       const unsigned char zip64Head[4]);
