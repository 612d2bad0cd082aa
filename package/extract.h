// Extraction of the current entry of the open archive.
#pragma once
#include <stdint.h>

#include "runtime/dates.h"

// Writes the current entry below destination (keepPaths 1: with its
// directories). 0 on success; -1 when no archive is open or the buffer or
// output file cannot be had; else the failing minizip status.
int ArchiveExtractEntry(const char* destination, int keepPaths);
// Sets a file's last-write time from a wall-clock DateValue read in the local
// time zone. Always 0.
int ArchiveSetFileDate(const char* path, DateValue date);
