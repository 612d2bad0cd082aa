// The package file as minizip reads it: through the platform's own file
// calls (which take the launcher's ANSI paths with '\\' on both builds), with
// read-ahead windows, so that minizip's many small reads and seeks of
// header fields cost no system call each.
#pragma once
#include <unzip.h>

// Fills minizip's file functions (read only) for unzOpen2.
void ArchiveFileFunctions(zlib_filefunc_def* files);
// minizip's default file functions, which it takes when it is given none:
// the Windows build compiles unzip.c to call this in place of ioapi.c's
// functions over the C library's files (cmake/deps-win32.cmake), so that the
// stub needs no C library file calls. The launcher always gives minizip its
// own (ArchiveFileFunctions), so these open nothing.
extern "C" void ArchiveDefaultFileFunctions(zlib_filefunc64_def* files);

// Reads size bytes at file offset into out from the package file that
// minizip has open, straight into the caller's memory where the windows do
// not hold them: an entry's stored data goes to the copy buffer without the
// byte-by-byte copy that minizip makes of it. The count read (short at the
// end of the file); 0 when no package file is open.
unsigned long ArchiveFileReadAt(unsigned long offset, void* out, unsigned long size);
