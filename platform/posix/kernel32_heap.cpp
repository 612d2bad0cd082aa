// ============================================================================
// Private heaps. Each heap keeps its blocks in a list, so that HeapDestroy
// releases everything at once, as on Windows.
// ============================================================================
#include <stdlib.h>
#include <string.h>

#include "platform/posix/win_kernel.h"

namespace {
// Each allocation is one malloc block: a Block header followed by the payload whose address the
// caller holds. HeapAlloc and HeapReAlloc link the header into its heap's doubly linked list,
// HeapFree takes it out, and HeapDestroy walks whatever is left. No lock guards the list.
struct Block {
  Block* prev;
  Block* next;
  size_t size;
  size_t pad;  // keeps the payload 16-byte aligned
};
struct Heap {
  Block* blocks;
};

// Valid only for a pointer that HeapAlloc or HeapReAlloc returned, since the header lies directly
// before it.
Block* BlockOf(void* memory) { return reinterpret_cast<Block*>(memory) - 1; }

void Link(Heap* heap, Block* block) {
  block->prev = nullptr;
  block->next = heap->blocks;
  if (heap->blocks) heap->blocks->prev = block;
  heap->blocks = block;
}

void Unlink(Heap* heap, Block* block) {
  // A block without a predecessor is the list's head, so the heap itself must move on to the next
  // one.
  if (block->prev) block->prev->next = block->next;
  else heap->blocks = block->next;
  if (block->next) block->next->prev = block->prev;
}
}  // namespace

HANDLE HeapCreate(DWORD, SIZE_T, SIZE_T) { return calloc(1, sizeof(Heap)); }

BOOL HeapDestroy(HANDLE handle) {
  Heap* heap = static_cast<Heap*>(handle);
  if (!heap) return FALSE;
  for (Block* b = heap->blocks; b;) {
    // Read before free, which takes the link away with the block.
    Block* next = b->next;
    free(b);
    b = next;
  }
  free(heap);
  return TRUE;
}

LPVOID HeapAlloc(HANDLE handle, DWORD flags, SIZE_T bytes) {
  Heap* heap = static_cast<Heap*>(handle);
  if (!heap) return nullptr;
  // A request for 0 bytes still gets one payload byte, while size records 0.
  Block* block = static_cast<Block*>(malloc(sizeof(Block) + (bytes ? bytes : 1)));
  if (!block) return nullptr;
  block->size = bytes;
  if (flags & HEAP_ZERO_MEMORY) memset(block + 1, 0, bytes);
  Link(heap, block);
  return block + 1;
}

LPVOID HeapReAlloc(HANDLE handle, DWORD flags, LPVOID memory, SIZE_T bytes) {
  Heap* heap = static_cast<Heap*>(handle);
  if (!heap || !memory) return nullptr;
  Block* old = BlockOf(memory);
  size_t oldSize = old->size;
  // realloc may move the block, which would leave its neighbours pointing at released memory.
  Unlink(heap, old);
  Block* block = static_cast<Block*>(realloc(old, sizeof(Block) + (bytes ? bytes : 1)));
  if (!block) {
    Link(heap, old);  // the old block stays valid, as on Windows
    return nullptr;
  }
  block->size = bytes;
  // Growing from 10 to 25 bytes clears the 15 from offset 10; realloc has kept the first 10.
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldSize)
    memset(reinterpret_cast<char*>(block + 1) + oldSize, 0, bytes - oldSize);
  Link(heap, block);
  return block + 1;
}

BOOL HeapFree(HANDLE handle, DWORD, LPVOID memory) {
  Heap* heap = static_cast<Heap*>(handle);
  if (!heap) return FALSE;
  if (!memory) return TRUE;
  Block* block = BlockOf(memory);
  Unlink(heap, block);
  free(block);
  return TRUE;
}
