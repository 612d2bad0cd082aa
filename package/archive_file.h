// The package file as minizip reads it: through the platform's own file
// calls (which take the launcher's ANSI paths with '\\' on both builds), with
// read-ahead windows, so that minizip's many small reads and seeks of
// header fields cost no system call each.
#pragma once
#include <unzip.h>

// Fills minizip's file functions (read only) for unzOpen2.
void ArchiveFileFunctions(zlib_filefunc_def* files);
