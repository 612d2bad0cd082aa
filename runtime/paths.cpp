// ============================================================================
// Paths and directories: the executable's own path, the two halves of a path,
// what a path names, one new directory, the removal of a tree and the user's
// temporary directory. The halves are pure string logic; the rest wraps a few
// platform calls each.
// ============================================================================
#include "runtime/paths.h"

#include <string.h>

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

// ---- The halves of a path ----------------------------------------------------
// Both take a path that may come quoted, as a command line writes it: the
// opening quotation mark is skipped and a closing one never gets into a part.

String GetFileNamePart(const char* path) {
  if (!path) return String();
  const char* start = path[0] == '"' ? path + 1 : path;
  for (const char* p = path; *p; ++p)
    if (IsSeparator(*p)) start = p + 1;
  const char* end = start;
  while (*end && *end != '"') ++end;
  return String(start, static_cast<size_t>(end - start));
}

String GetDirectoryPart(const char* path) {
  if (!path) return String();
  const char* begin = path[0] == '"' ? path + 1 : path;
  const char* end = begin;
  // '|' ends the scan: what follows it is not part of this path.
  for (const char* p = path; *p && *p != '|'; ++p)
    if (IsSeparator(*p)) end = p + 1;
  return String(begin, static_cast<size_t>(end - begin));
}
