#include "package/archive.h"

#include <string.h>

#include "package/archive_file.h"
#include "package/end_record.h"
#include "package/extract_cache.h"
#include "platform/platform.h"
#include "runtime/heap.h"

// ---- The open-archive slot -------------------------------------------------
// One archive at a time, process-wide. There is no C run-time start-up to
// zero it reliably in every build, so LauncherMain empties it explicitly.
namespace {
unzFile g_archive = nullptr;
// Where the central directory ends (counted from the archive's start, as
// the entries' offsets are) and how many entries its end record counts:
// the walk ends at that end, and must have met that many entries there.
uint32_t g_directoryEnd = 0;
uint32_t g_entries = 0;
}  // namespace

void ArchiveReset() {
  g_archive = nullptr;
  ExtractCacheReset();
  g_directoryEnd = 0;
  g_entries = 0;
}

unzFile ArchiveHandle() { return g_archive; }

int ArchiveIsEmpty() { return g_archive && g_entries == 0 ? 1 : 0; }

// ---- The end record, checked against the file --------------------------------
namespace {
// count bytes at offset into out; bytes past the end of the file are zeros
// unless all of them must be there.
bool ReadBytesAt(HANDLE file, uint32_t offset, unsigned char* out, DWORD count, bool whole) {
  memset(out, 0, count);
  LONG high = 0;
  if (SetFilePointer(file, static_cast<LONG>(offset), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
    return false;
  DWORD read = 0;
  return ReadFile(file, out, count, &read, nullptr) && (!whole || read == count);
}

// Nonzero when the file holds an archive that the reader can be trusted to
// walk as its end record says.
int CheckLayout(const char* path, ArchiveLayout* layout) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  int ok = 0;
  LONG high = 0;
  DWORD size = SetFilePointer(file, 0, &high, FILE_END);
  // The reader's positions are 32-bit signed: a file of 2 GiB or more is
  // out of its reach.
  unsigned char* tail = static_cast<unsigned char*>(MemAlloc(kEndSearchWindow));
  if (tail && size != INVALID_SET_FILE_POINTER && high == 0 && size <= 0x7FFFFFFFu) {
    DWORD tailLength = size < kEndSearchWindow ? size : kEndSearchWindow;
    unsigned char directoryHead[4], zip64Head[4];
    ok = ReadBytesAt(file, size - tailLength, tail, tailLength, true) &&
         FindEndRecord(tail, tailLength, size, layout) &&
         ReadBytesAt(file, DirectoryStart(*layout), directoryHead, 4, false) &&
         (layout->zip64Record == kNoZip64Record ||
          ReadBytesAt(file, layout->zip64Record, zip64Head, 4, false)) &&
         ArchiveLayoutHolds(*layout, directoryHead, zip64Head);
  }
  MemFree(tail);
  CloseHandle(file);
  return ok;
}
}  // namespace

// ---- Opening and closing ---------------------------------------------------
// minizip finds the central directory from the end of the file, so the
// launcher's own executable opens as the archive appended to it; the
// trailer behind the end record is never read.

unzFile ArchiveOpen(const char* path) {
  ArchiveClose();
  // A failed open leaves the slot empty, not holding the old, closed handle.
  ArchiveLayout layout;
  if (!path || !CheckLayout(path, &layout)) return nullptr;
  zlib_filefunc_def files;
  ArchiveFileFunctions(&files);
  unzFile archive = unzOpen2(path, &files);
  if (!archive) return nullptr;
  // The reader must have taken the record checked above (the file could
  // have changed in between).
  unz_global_info info;
  if (unzGetGlobalInfo(archive, &info) != UNZ_OK || info.number_entry != layout.entries ||
      info.size_comment != layout.commentLength) {
    unzClose(archive);
    return nullptr;
  }
  g_archive = archive;
  g_directoryEnd = layout.directoryOffset + layout.directorySize;
  g_entries = layout.entries;
  return g_archive;
}

int ArchiveClose() {
  if (g_archive) unzClose(g_archive);
  ArchiveReset();
  return 0;
}

// ---- Walking the entries ---------------------------------------------------
// minizip's status codes pass through unchanged; -1 (UNZ_ERRNO) stands for
// "no archive open", which minizip itself would call a parameter error.
int ArchiveGetInfo(unz_global_info* info) {
  if (!g_archive) return UNZ_ERRNO;
  return unzGetGlobalInfo(g_archive, info);
}

int ArchiveFirstEntry() {
  if (!g_archive) return UNZ_ERRNO;
  return unzGoToFirstFile(g_archive);
}

// The end of the central directory ends the list, not the count: minizip
// reads on past a count of 65,535 (the ZIP64 mark) into the end record, and
// stops early at a count that is too small. Where the two disagree, the
// package is damaged.
int ArchiveNextEntry() {
  if (!g_archive) return UNZ_ERRNO;
  unz_file_pos position;
  // The 64-bit form, as the extraction reads an entry: minizip's 32-bit one
  // is the same read behind a copy into a smaller record.
  unz_file_info64 info;
  bool onEntry = unzGetFilePos(g_archive, &position) == UNZ_OK &&
                 unzGetCurrentFileInfo64(g_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
  if (onEntry) {
    uint64_t next = static_cast<uint64_t>(position.pos_in_zip_directory) + kCentralHeaderSize +
                    info.size_filename + info.size_file_extra + info.size_file_comment;
    if (next > g_directoryEnd) return UNZ_BADZIPFILE;
    if (next == g_directoryEnd)
      return position.num_of_file + 1 == g_entries ? UNZ_END_OF_LIST_OF_FILE : UNZ_BADZIPFILE;
  }
  int result = unzGoToNextFile(g_archive);
  // The count ran out before the directory did.
  if (onEntry && result == UNZ_END_OF_LIST_OF_FILE) return UNZ_BADZIPFILE;
  return result;
}
