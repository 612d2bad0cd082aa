#include "package/archive.h"

#include <string.h>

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
#if !ZIPSTUB_WIN32
// minizip's default functions call fopen with the name as given, but the
// launcher's paths are ANSI text with '\' (its own path comes back from
// GetModuleFileNameA in code page 1251). Off Windows the archive file is
// therefore read through the same file calls as every other file, which
// map the path; on Windows fopen "rb" is exactly those calls already.
// minizip reads its headers a few bytes at a time, which fopen buffers; so
// these functions keep read-ahead buffers of their own, else every header
// field would cost a system call. There are two: the walk alternates between
// the central directory and the entries' data, and each keeps its buffer.
namespace {
constexpr DWORD kReadAhead = 65536;
// Entry data comes in reads of minizip's 16 KiB; from this size on a read
// goes straight to the caller, without the extra copy through a window.
constexpr DWORD kDirectRead = 8192;

struct Window {
  uint32_t start;  // file position of data[0]
  DWORD filled;    // bytes held
  unsigned char data[kReadAhead];
};

struct ArchiveFile {
  HANDLE handle;
  uint32_t position;   // where the next read starts
  uint32_t platform;   // where the platform's file position stands
  int recent;          // the window used last
  Window windows[2];
};

// The window that holds the byte at pos, or -1.
int WindowHolding(const ArchiveFile* f, uint32_t pos) {
  for (int i = 0; i < 2; ++i) {
    const Window& w = f->windows[i];
    if (pos >= w.start && pos - w.start < w.filled) return i;
  }
  return -1;
}

// Reads size bytes at the current position straight into out.
DWORD ReadAt(ArchiveFile* f, void* out, DWORD size) {
  if (f->platform != f->position) {
    LONG high = 0;
    if (SetFilePointer(f->handle, static_cast<LONG>(f->position), &high, FILE_BEGIN) ==
        INVALID_SET_FILE_POINTER)
      return 0;
    f->platform = f->position;
  }
  DWORD read = 0;
  if (!ReadFile(f->handle, out, size, &read, nullptr)) return 0;
  f->platform += read;
  return read;
}

voidpf OpenFile(voidpf, const char* path, int) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  ArchiveFile* f = static_cast<ArchiveFile*>(MemAlloc(sizeof(ArchiveFile)));
  if (!f) {
    CloseHandle(h);
    return nullptr;
  }
  f->handle = h;
  return f;
}

uLong ReadFromFile(voidpf, voidpf stream, void* buf, uLong size) {
  ArchiveFile* f = static_cast<ArchiveFile*>(stream);
  unsigned char* out = static_cast<unsigned char*>(buf);
  uLong done = 0;
  while (done < size) {
    int i = WindowHolding(f, f->position);
    if (i >= 0) {
      Window& w = f->windows[i];
      DWORD at = f->position - w.start;
      DWORD n = w.filled - at;
      if (n > size - done) n = static_cast<DWORD>(size - done);
      memcpy(out + done, w.data + at, n);
      f->position += n;
      done += n;
      f->recent = i;
      continue;
    }
    // A large request goes straight to the caller's memory.
    if (size - done >= kDirectRead) {
      DWORD read = ReadAt(f, out + done, static_cast<DWORD>(size - done));
      f->position += read;
      done += read;
      break;
    }
    // Refill the window not used last.
    Window& w = f->windows[1 - f->recent];
    w.start = f->position;
    w.filled = ReadAt(f, w.data, kReadAhead);
    if (w.filled == 0) break;
    f->recent = 1 - f->recent;
  }
  return done;
}

uLong WriteToFile(voidpf, voidpf, const void*, uLong) { return 0; }  // read only

long TellFile(voidpf, voidpf stream) {
  return static_cast<long>(static_cast<ArchiveFile*>(stream)->position);
}

long SeekFile(voidpf, voidpf stream, uLong offset, int origin) {
  ArchiveFile* f = static_cast<ArchiveFile*>(stream);
  if (origin == ZLIB_FILEFUNC_SEEK_END) {
    // Positions stay 32-bit, as those of the Windows build's fseek.
    LONG high = 0;
    DWORD at = SetFilePointer(f->handle, static_cast<LONG>(offset), &high, FILE_END);
    if (at == INVALID_SET_FILE_POINTER) return -1;
    f->position = f->platform = at;
    return 0;
  }
  uint32_t target = static_cast<uint32_t>(offset);
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) target += f->position;
  // Only the read position moves; the platform's follows at the next read
  // that the windows cannot serve.
  f->position = target;
  return 0;
}

int CloseFile(voidpf, voidpf stream) {
  ArchiveFile* f = static_cast<ArchiveFile*>(stream);
  int ok = CloseHandle(f->handle);
  MemFree(f);
  return ok ? 0 : -1;
}
int FileError(voidpf, voidpf) { return 0; }

}  // namespace
#endif

unzFile ArchiveOpen(const char* path) {
  ArchiveClose();
  // A failed open leaves the slot empty, not holding the old, closed handle.
  ArchiveLayout layout;
  if (!path || !CheckLayout(path, &layout)) return nullptr;
#if ZIPSTUB_WIN32
  unzFile archive = unzOpen(path);
#else
  zlib_filefunc_def files;
  files.zopen_file = OpenFile;
  files.zread_file = ReadFromFile;
  files.zwrite_file = WriteToFile;
  files.ztell_file = TellFile;
  files.zseek_file = SeekFile;
  files.zclose_file = CloseFile;
  files.zerror_file = FileError;
  files.opaque = nullptr;
  unzFile archive = unzOpen2(path, &files);
#endif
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
  unz_file_info info;
  bool onEntry = unzGetFilePos(g_archive, &position) == UNZ_OK &&
                 unzGetCurrentFileInfo(g_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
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
