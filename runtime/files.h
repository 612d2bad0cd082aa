// The file layer: a table of open files, each with a 4096-byte buffer.
// A file identifier is a slot number chosen by the caller, or the identifier
// that an open or create returns when given -1.
#pragma once
#include <stdint.h>

#include "platform/platform.h"
#include "runtime/text.h"

typedef intptr_t FileId;
constexpr FileId kNewFile = -1;

void InitFileTable();
// 0 on failure; otherwise nonzero: the new identifier for -1, the platform's
// handle for a slot number.
intptr_t OpenFileForReading(FileId id, const char* path);
// As OpenFileForReading, for writing; an existing file is emptied. fresh,
// when given, tells whether the file did not exist before (and so has the
// archive attribute alone); an existing one keeps its attributes.
intptr_t CreateOutputFile(FileId id, const char* path, int* fresh = nullptr);
// Writes out what is buffered and gives the file's platform handle, for a
// call on the file itself (its time) before it is closed; null when the
// identifier names no open file.
HANDLE FlushFileObject(FileId id);
// The next line without its line end (LF, CR LF, CR, NUL or end of file).
String ReadTextLine(FileId id);
// The number of bytes taken; 0 when nothing was written.
uint32_t WriteFileBlock(FileId id, const void* data, uint32_t count);
// Closes the file, writing out what is buffered. Nonzero when everything
// buffered was written (or nothing was pending); 0 when the final write fell
// short or the identifier names no open file.
int CloseFileObject(FileId id);
void CloseAllFiles();
