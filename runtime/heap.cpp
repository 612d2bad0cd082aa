#include "runtime/heap.h"

#include "platform/platform.h"

namespace {
HANDLE g_mainHeap = nullptr;
}

int HeapStartup() {
  if (!g_mainHeap) g_mainHeap = HeapCreate(0, 4096, 0);
  return g_mainHeap != nullptr;
}

void HeapShutdown() {
  if (g_mainHeap) HeapDestroy(g_mainHeap);
  g_mainHeap = nullptr;
}

void* MemAlloc(size_t bytes) {
  if (!g_mainHeap) return nullptr;
  return HeapAlloc(g_mainHeap, HEAP_ZERO_MEMORY, bytes ? bytes : 1);
}

void* MemRealloc(void* block, size_t bytes) {
  if (!block) return MemAlloc(bytes);
  if (!g_mainHeap) return nullptr;
  return HeapReAlloc(g_mainHeap, HEAP_ZERO_MEMORY, block, bytes ? bytes : 1);
}

void MemFree(void* block) {
  if (block && g_mainHeap) HeapFree(g_mainHeap, 0, block);
}
