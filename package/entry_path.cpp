#include "package/entry_path.h"

#include "platform/lead_bytes.h"

EntryPath SplitEntryName(char* converted, int keepPaths, unsigned ansiCodePage) {
  // A character at a time: in a double-byte code page the second byte of a
  // character may be a '\\' that separates nothing.
  EntryPath p;
  p.name = converted;
  size_t length = 0, lastSeparator = 0;
  for (size_t n; converted[length]; length += n) {
    n = AnsiCharBytes(converted + length, ansiCodePage);
    char& c = converted[length];
    if (n == 2) continue;
    if (c == '/') c = '\\';
    if (c != '\\') continue;
    lastSeparator = length + 1;
    // Everything up to and including the first ":\\" is a drive part.
    if (keepPaths && p.name == converted && length > 0 && converted[length - 1] == ':')
      p.name = converted + length + 1;
  }
  p.isDirectory = length > 0 && lastSeparator == length && keepPaths == 1;
  if (!keepPaths) p.name = converted + lastSeparator;
  const size_t skipped = static_cast<size_t>(p.name - converted);
  p.length = length - skipped;
  p.directoryLength = keepPaths && lastSeparator > skipped ? lastSeparator - skipped : 0;
  return p;
}
