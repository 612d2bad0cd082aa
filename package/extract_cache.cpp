// ============================================================================
// The extraction's cache: two directories (the destination, and the
// directory of the entries of the moment) and one copy buffer. Plain data,
// zero in the image: there is no C run-time start-up to construct anything.
// ============================================================================
#include "package/extract_cache.h"

#include <string.h>

#include "runtime/heap.h"

namespace {
char* g_directories[2] = {nullptr, nullptr};
int g_older = 0;  // the slot a new directory replaces
void* g_buffer = nullptr;
}  // namespace

void ExtractCacheReset() {
  for (char*& d : g_directories) {
    MemFree(d);
    d = nullptr;
  }
  g_older = 0;
  MemFree(g_buffer);
  g_buffer = nullptr;
}

namespace {
bool Same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}
}  // namespace

int ExtractCacheHasDirectory(const char* path) {
  if (!path) return 0;
  for (const char* d : g_directories)
    if (d && Same(d, path)) return 1;
  return 0;
}

void ExtractCacheAddDirectory(const char* path) {
  if (!path || ExtractCacheHasDirectory(path)) return;
  size_t n = strlen(path);
  char* copy = static_cast<char*>(MemAlloc(n + 1));
  if (!copy) return;  // not kept: the directory is made again next time
  memcpy(copy, path, n + 1);
  MemFree(g_directories[g_older]);
  g_directories[g_older] = copy;
  g_older = 1 - g_older;
}

void* ExtractCacheBuffer(size_t size) {
  if (!g_buffer) g_buffer = MemAlloc(size);
  return g_buffer;
}
