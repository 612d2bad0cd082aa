// The archive reader: the one open ZIP archive of the process and its entry
// cursor, over minizip. Status codes are minizip's, passed through; -1 when
// no archive is open.
#pragma once
#include <unzip.h>

// Empties the slot without closing anything (start-up).
void ArchiveReset();
// Closes an open archive, then opens the file at path. The new handle, or
// null when the file cannot be read as an archive.
unzFile ArchiveOpen(const char* path);
int ArchiveGetInfo(unz_global_info* info);
int ArchiveFirstEntry();
int ArchiveNextEntry();
// Always 0.
int ArchiveClose();
// The open archive, for the extraction of its current entry; null when none.
unzFile ArchiveHandle();
// Nonzero when the open archive has no entries: its end record counts none
// and its central directory is empty, as the file shows. The one attempt
// that the walk makes on such an archive fails without meaning damage.
int ArchiveIsEmpty();
