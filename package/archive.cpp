#include "package/archive.h"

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
unzFile ArchiveOpen(const char* path) {
  if (g_archive) unzClose(g_archive);
  // A failed open leaves the slot empty, not holding the old, closed handle.
  g_archive = unzOpen(path);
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
