#include "package/archive.h"

#include <string.h>

#include "platform/platform.h"
#include "runtime/heap.h"

// ---- The open-archive slot -------------------------------------------------
// One archive at a time, process-wide. There is no C run-time start-up to
// zero it reliably in every build, so LauncherMain empties it explicitly.
namespace {
unzFile g_archive = nullptr;
}  // namespace

void ArchiveReset() { g_archive = nullptr; }

unzFile ArchiveHandle() { return g_archive; }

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
  if (g_archive) unzClose(g_archive);
  // A failed open leaves the slot empty, not holding the old, closed handle.
#if ZIPSTUB_WIN32
  g_archive = unzOpen(path);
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
  g_archive = unzOpen2(path, &files);
#endif
  return g_archive;
}

int ArchiveClose() {
  if (g_archive) {
    unzClose(g_archive);
    g_archive = nullptr;
  }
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

int ArchiveNextEntry() {
  if (!g_archive) return UNZ_ERRNO;
  return unzGoToNextFile(g_archive);
}
