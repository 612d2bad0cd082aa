// ============================================================================
// The file layer: a table of open files, each read or written through its own
// 4096-byte buffer. Numbered files live in a growable array of slots; files
// opened with -1 live apart, in a list, and are named by their address.
// ============================================================================
#include "runtime/files.h"

#include <string.h>

#include "platform/platform.h"
#include "runtime/heap.h"

namespace {
constexpr uint32_t kBufferSize = 4096;
constexpr size_t kInitialSlots = 16;
constexpr size_t kSlotGrowth = 16;
constexpr int kReadMode = 1;
constexpr int kWriteMode = 0;

struct FileObject {
  HANDLE handle;           // nonzero while open
  unsigned char* buffer;   // null when it could not be had: every call goes to the platform
  uint32_t bufferSize;
  uint32_t count;          // read: bytes not yet delivered; write: free space
  uint32_t fill;           // bytes the last refill brought
  int mode;
  int writeFailed;         // a flush fell short; told by CloseFileObject
  FileObject* next;        // unnumbered objects only
};

// Plain data, zero in the image: there is no start-up code to construct it.
FileObject* g_slots = nullptr;
size_t g_capacity = 0;
FileObject* g_unnumbered = nullptr;

bool IsOpen(const FileObject* f) { return f && f->handle != nullptr; }

// The object an identifier names, open or not; null for anything unknown.
// Unnumbered identifiers are compared with the list, never dereferenced, so
// a stale or made-up value cannot reach memory.
FileObject* Find(FileId id) {
  if (id >= 0 && static_cast<size_t>(id) < g_capacity) return &g_slots[id];
  for (FileObject* f = g_unnumbered; f; f = f->next)
    if (reinterpret_cast<FileId>(f) == id) return f;
  return nullptr;
}

FileObject* FindOpen(FileId id) {
  FileObject* f = Find(id);
  return IsOpen(f) ? f : nullptr;
}

int GrowTable(size_t capacity) {
  FileObject* grown =
      static_cast<FileObject*>(MemRealloc(g_slots, capacity * sizeof(FileObject)));
  if (!grown) return 0;
  g_slots = grown;  // the new slots come zero-filled
  g_capacity = capacity;
  return 1;
}

void Unlink(FileObject* object) {
  for (FileObject** link = &g_unnumbered; *link; link = &(*link)->next) {
    if (*link == object) {
      *link = object->next;
      return;
    }
  }
}

// One WriteFile of everything asked; true when the platform took it all.
bool WriteAll(HANDLE handle, const void* data, uint32_t n, uint32_t* written) {
  DWORD done = 0;
  BOOL ok = WriteFile(handle, data, n, &done, nullptr);
  if (written) *written = done;
  return ok && done == n;
}

// Writes out what a write-mode buffer holds; read mode has nothing pending.
// A shortfall is remembered for the close, since the bytes were accepted
// earlier and no later caller could learn of their loss otherwise.
void Flush(FileObject* f) {
  if (!f->buffer || f->mode != kWriteMode) return;
  uint32_t pending = f->bufferSize - f->count;
  if (pending > 0 && !WriteAll(f->handle, f->buffer, pending, nullptr)) f->writeFailed = 1;
  f->count = f->bufferSize;
}

int Close(FileObject* f) {
  Flush(f);
  int ok = !f->writeFailed;
  MemFree(f->buffer);
  CloseHandle(f->handle);
  FileObject* next = f->next;  // an unnumbered object stays linked until discarded
  memset(f, 0, sizeof(*f));
  f->next = next;
  return ok;
}

// The object an open or create fills: a new unnumbered one for -1, else the
// numbered slot, closed first if it was in use.
FileObject* TakeObject(FileId id) {
  if (id == kNewFile) {
    FileObject* f = static_cast<FileObject*>(MemAlloc(sizeof(FileObject)));
    if (!f) return nullptr;
    f->next = g_unnumbered;
    g_unnumbered = f;
    return f;
  }
  if (id < 0) return nullptr;  // other negative numbers name nothing
  if (static_cast<size_t>(id) >= g_capacity && !GrowTable(static_cast<size_t>(id) + kSlotGrowth))
    return nullptr;
  FileObject* f = &g_slots[id];
  if (IsOpen(f)) Close(f);
  return f;
}

void Discard(FileId id, FileObject* f) {
  if (id != kNewFile) return;  // a numbered slot just stays empty
  Unlink(f);
  MemFree(f);
}

intptr_t Attach(FileId id, FileObject* f, HANDLE handle) {
  f->handle = handle;
  // Without its buffer the file still works, one platform call per request.
  f->buffer = static_cast<unsigned char*>(MemAlloc(kBufferSize));
  f->bufferSize = kBufferSize;
  f->count = 0;
  f->fill = 0;
  f->mode = kReadMode;
  f->writeFailed = 0;
  return id == kNewFile ? reinterpret_cast<intptr_t>(f) : reinterpret_cast<intptr_t>(handle);
}

bool IsValidHandle(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }

// ---- Buffered bytes ------------------------------------------------------------

// One byte, or -1 at the end of the file (or when reading fails).
int ReadByte(FileObject* f) {
  unsigned char byte = 0;
  DWORD got = 0;
  if (!f->buffer) {
    if (!ReadFile(f->handle, &byte, 1, &got, nullptr) || got == 0) return -1;
    return byte;
  }
  if (f->mode == kWriteMode) {
    Flush(f);
    f->mode = kReadMode;
    f->count = 0;
  }
  if (f->count == 0) {
    if (!ReadFile(f->handle, f->buffer, f->bufferSize, &got, nullptr)) got = 0;
    f->fill = f->count = got;
    if (got == 0) return -1;
  }
  return f->buffer[f->fill - f->count--];
}

// Gives back the byte just read, so that the next read delivers it again.
void UnreadByte(FileObject* f) {
  if (f->buffer)
    ++f->count;
  else
    SetFilePointer(f->handle, -1, nullptr, FILE_CURRENT);
}

uint32_t BufferedWrite(FileObject* f, const unsigned char* data, uint32_t n) {
  if (f->mode == kReadMode) {
    // Read-ahead bytes were taken from the file but never delivered: step
    // back over them so the write lands where the reader stands.
    if (f->count > 0) SetFilePointer(f->handle, -static_cast<LONG>(f->count), nullptr, FILE_CURRENT);
    f->mode = kWriteMode;
    f->count = f->bufferSize;
  }
  if (f->count > n) {
    memcpy(f->buffer + (f->bufferSize - f->count), data, n);
    f->count -= n;
    return n;
  }
  Flush(f);
  if (n >= f->bufferSize) {
    uint32_t written = 0;
    WriteAll(f->handle, data, n, &written);
    return written;
  }
  memcpy(f->buffer, data, n);
  f->count -= n;
  return n;
}
}  // namespace

// ---- The table ------------------------------------------------------------------

void InitFileTable() {
  if (g_slots || g_unnumbered) CloseAllFiles();
  g_slots = nullptr;
  g_capacity = 0;
  g_unnumbered = nullptr;
  GrowTable(kInitialSlots);
}

void CloseAllFiles() {
  for (size_t i = 0; i < g_capacity; ++i)
    if (IsOpen(&g_slots[i])) Close(&g_slots[i]);
  while (g_unnumbered) {
    FileObject* f = g_unnumbered;
    g_unnumbered = f->next;
    if (IsOpen(f)) Close(f);
    MemFree(f);
  }
}

// ---- Opening ----------------------------------------------------------------------

intptr_t OpenFileForReading(FileId id, const char* path) {
  FileObject* f = TakeObject(id);
  if (!f) return 0;
  // Others may read the file meanwhile, but not change it under the reader.
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (!IsValidHandle(h)) {
    Discard(id, f);
    return 0;
  }
  return Attach(id, f, h);
}

intptr_t CreateOutputFile(FileId id, const char* path, int* fresh) {
  if (fresh) *fresh = 0;
  FileObject* f = TakeObject(id);
  if (!f) return 0;
  HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // Only a file that was not there before is known to hold the archive
  // attribute alone: on a file that was, CREATE_ALWAYS keeps the attributes
  // it had.
  if (fresh && h != INVALID_HANDLE_VALUE && GetLastError() != ERROR_ALREADY_EXISTS) *fresh = 1;
  // A file that refuses read access together with write access (its rights
  // allow writing alone) is still emptied and rewritten.
  if (h == INVALID_HANDLE_VALUE)
    h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING, 0, nullptr);
  if (!IsValidHandle(h)) {
    Discard(id, f);
    return 0;
  }
  return Attach(id, f, h);
}

HANDLE FlushFileObject(FileId id) {
  FileObject* f = FindOpen(id);
  if (!f) return nullptr;
  Flush(f);
  return f->handle;
}

// ---- Reading and writing ---------------------------------------------------------

String ReadTextLine(FileId id) {
  FileObject* f = FindOpen(id);
  if (!f) return String();
  size_t capacity = kBufferSize, length = 0;
  char* line = static_cast<char*>(MemAlloc(capacity + 1));
  if (!line) return String();
  for (;;) {
    int c = ReadByte(f);
    if (c <= 0 || c == '\n') break;  // end of file, NUL or LF; the NUL and LF are consumed
    if (c == '\r') {
      int after = ReadByte(f);
      if (after >= 0 && after != '\n') UnreadByte(f);
      break;
    }
    if (length == capacity) {
      // Doubled, not grown by a fixed step: a line of n bytes then costs
      // O(n) copying instead of O(n^2 / 4096).
      char* grown = capacity <= (SIZE_MAX - 1) / 4
                        ? static_cast<char*>(MemRealloc(line, 2 * capacity + 1))
                        : nullptr;
      if (!grown) break;  // out of memory: the line so far is what there is
      line = grown;
      capacity *= 2;
    }
    line[length++] = static_cast<char>(c);
  }
  String result(line, length);
  MemFree(line);
  return result;
}

uint32_t WriteFileBlock(FileId id, const void* data, uint32_t count) {
  if (!data || count == 0) return 0;
  FileObject* f = FindOpen(id);
  if (!f) return 0;
  if (f->buffer) return BufferedWrite(f, static_cast<const unsigned char*>(data), count);
  uint32_t written = 0;
  WriteAll(f->handle, data, count, &written);
  return written;
}

// ---- Closing -------------------------------------------------------------------------

int CloseFileObject(FileId id) {
  if (id == kNewFile) return 0;
  FileObject* f = FindOpen(id);
  if (!f) return 0;
  bool unnumbered = !(id >= 0 && static_cast<size_t>(id) < g_capacity);
  int ok = Close(f);
  if (unnumbered) {
    Unlink(f);
    MemFree(f);
  }
  return ok;
}
