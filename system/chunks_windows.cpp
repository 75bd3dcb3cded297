#include "system/chunks.h"

#include <malloc.h>
#include <windows.h>

#include "system/failure.h"
#include "system/memory.h"

// Committed at once, its pages zero and taken from the system only as they
// are written. Windows gives large pages only to a process with the right to
// lock pages, which the program has not: a chunk is aligned as the system
// aligns every allocation, to 64 KiB.
void* MapChunk(bool checked) {
  if (!checked) RequireMemory(kChunkBytes);
  void* chunk = VirtualAlloc(nullptr, kChunkBytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!chunk) throw Failure(0, "Out of system resources");
  return chunk;
}

void UnmapChunk(void* chunk) {
  VirtualFree(chunk, 0, MEM_RELEASE);
}

void GiveBackFreeHeap() {
  _heapmin();
}
