// What the extraction of the open archive keeps from one entry to the next:
// the directories it made last, and its copy buffer. The walk of a package
// meets one directory for many entries in a row, and each making of a
// directory costs a system call for every level of its path (imagehlp
// tries to create each one); and buffers of 164 KiB (the copy block and
// the raw Deflate input) allocated, and zero-filled, for each file are
// wasted work. Both live until the archive is opened anew or closed.
#pragma once
#include <stddef.h>

// Forgets everything and frees the buffer (at every open and close).
void ExtractCacheReset();
// Nonzero when this very path (a directory with its trailing '\') was made
// for the open archive already.
int ExtractCacheHasDirectory(const char* path);
void ExtractCacheAddDirectory(const char* path);
// The copy buffer of size bytes (always the same size), or null when memory
// ran out.
void* ExtractCacheBuffer(size_t size);
