// What a stored entry name names below the destination, once it is in the
// ANSI code page: the steps of extraction between the conversion and the
// paths it makes, shared with the packer's view of stored names.
#pragma once
#include <stddef.h>

struct EntryPath {
  const char* name;        // within the converted text: behind a drive part, or
                           // the file name alone where the paths are not kept
  size_t length;           // of name
  size_t directoryLength;  // of its directory part, up to and including its last
                           // '\' (none where the paths are not kept)
  bool isDirectory;        // a directory entry: the paths kept (flag 1) and the
                           // name ending with a separator
};

// Turns every '/' of converted (a NUL-terminated name in the ANSI code page
// ansiCodePage, read a character at a time) into '\', in place, and splits
// it. With the paths kept (keepPaths nonzero) everything up to and including
// the first ":\" is a drive part and goes; without them, only the part
// behind the last separator is the name.
EntryPath SplitEntryName(char* converted, int keepPaths, unsigned ansiCodePage);
