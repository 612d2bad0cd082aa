// The launcher's memory: one private heap, created at start-up and destroyed
// in the end sequence. Every block comes zero-filled.
#pragma once
#include <stddef.h>

// Creates the main private heap (no flags, 4096 bytes to start, no maximum).
// Nonzero on success. Called once at start-up, before anything allocates.
int HeapStartup();
// Destroys the main private heap with everything still allocated in it.
void HeapShutdown();

// A zero-filled block, or null when memory ran out (or there is no heap).
void* MemAlloc(size_t bytes);
// Resizes a block; bytes beyond the old size come zero-filled. On failure
// null is returned and the old block stays as it was.
void* MemRealloc(void* block, size_t bytes);
// Releases a block; null is ignored.
void MemFree(void* block);
