#include "package/archive.h"

#include "platform/platform.h"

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
namespace {

voidpf OpenFile(voidpf, const char* path, int) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

uLong ReadFromFile(voidpf, voidpf stream, void* buf, uLong size) {
  DWORD read = 0;
  if (!ReadFile(stream, buf, static_cast<DWORD>(size), &read, nullptr)) return 0;
  return read;
}

uLong WriteToFile(voidpf, voidpf, const void*, uLong) { return 0; }  // read only

long TellFile(voidpf, voidpf stream) {
  DWORD at = SetFilePointer(stream, 0, nullptr, FILE_CURRENT);
  return at == INVALID_SET_FILE_POINTER ? -1 : static_cast<long>(at);
}

long SeekFile(voidpf, voidpf stream, uLong offset, int origin) {
  DWORD method = origin == ZLIB_FILEFUNC_SEEK_SET   ? FILE_BEGIN
                 : origin == ZLIB_FILEFUNC_SEEK_END ? FILE_END
                                                    : FILE_CURRENT;
  // Positions stay 32-bit, as those of the Windows build's fseek.
  LONG high = 0;
  return SetFilePointer(stream, static_cast<LONG>(offset), &high, method) == INVALID_SET_FILE_POINTER ? -1 : 0;
}

int CloseFile(voidpf, voidpf stream) { return CloseHandle(stream) ? 0 : -1; }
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
