// ============================================================================
// The archive file over the platform's file calls, read through two windows
// of read-ahead. minizip reads its headers a few bytes at a time and seeks
// between them; the C library's buffered files discard their buffer at
// every seek, so each header field would cost a system call. There are two
// windows: the walk alternates between the central directory and the
// entries' data, and each keeps its own. The launcher's paths are ANSI text
// with '\\' (its own path comes from GetModuleFileNameA), which the file
// calls take as they are on Windows and which the stand-in maps elsewhere.
// ============================================================================
#include "package/archive_file.h"

#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "runtime/heap.h"

namespace {
constexpr DWORD kReadAhead = 65536;
// Entry data is read by the extraction in blocks of 64 KiB and more; from
// this size on a read goes straight to the caller, without the extra copy
// through a window.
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

// The file of the open archive: there is one at a time.
ArchiveFile* g_open = nullptr;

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
  g_open = f;
  return f;
}

uLong ReadFromFile(voidpf, voidpf stream, void* buf, uLong size) {
  ArchiveFile* f = static_cast<ArchiveFile*>(stream);
  unsigned char* out = static_cast<unsigned char*>(buf);
  // Most reads are a header field, a byte or a few, from the window used
  // last.
  const Window& recent = f->windows[f->recent];
  if (f->position - recent.start < recent.filled && size <= recent.filled - (f->position - recent.start)) {
    memcpy(out, recent.data + (f->position - recent.start), size);
    f->position += static_cast<uint32_t>(size);
    return size;
  }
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
    // Positions are 32-bit: a package file of 2 GiB or more is refused
    // before it is opened here.
    LONG high = 0;
    DWORD at = SetFilePointer(f->handle, static_cast<LONG>(offset), &high, FILE_END);
    if (at == INVALID_SET_FILE_POINTER) return -1;
    f->position = f->platform = at;
    return 0;
  }
  // On Linux an offset (from a ZIP64 field) may be 64-bit; it is not cut.
  // (uLong is 32-bit on Windows, where a comparison with 2^32 - 1 would be
  // one the compiler warns can never hold; the shift says the same.)
  if (static_cast<uint64_t>(offset) >> 32) return -1;
  uint32_t target = static_cast<uint32_t>(offset);
  if (origin == ZLIB_FILEFUNC_SEEK_CUR) target += f->position;
  // Only the read position moves; the platform's follows at the next read
  // that the windows cannot serve.
  f->position = target;
  return 0;
}

int CloseFile(voidpf, voidpf stream) {
  ArchiveFile* f = static_cast<ArchiveFile*>(stream);
  if (f == g_open) g_open = nullptr;
  int ok = CloseHandle(f->handle);
  MemFree(f);
  return ok ? 0 : -1;
}
int FileError(voidpf, voidpf) { return 0; }

}  // namespace

unsigned long ArchiveFileReadAt(unsigned long offset, void* out, unsigned long size) {
  ArchiveFile* f = g_open;
  if (!f) return 0;
  // minizip seeks before each of its reads, so its position may move here.
  f->position = static_cast<uint32_t>(offset);
  return ReadFromFile(nullptr, f, out, size);
}

extern "C" void ArchiveDefaultFileFunctions(zlib_filefunc64_def* files) {
  // Nothing is opened through them: minizip calls nothing else of a file
  // it could not open.
  files->zopen64_file = [](voidpf, const void*, int) -> voidpf { return nullptr; };
  files->opaque = nullptr;
}

void ArchiveFileFunctions(zlib_filefunc_def* files) {
  files->zopen_file = OpenFile;
  files->zread_file = ReadFromFile;
  files->zwrite_file = WriteToFile;
  files->ztell_file = TellFile;
  files->zseek_file = SeekFile;
  files->zclose_file = CloseFile;
  files->zerror_file = FileError;
  files->opaque = nullptr;
}
