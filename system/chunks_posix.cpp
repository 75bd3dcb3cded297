#include "system/chunks.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

#include "system/failure.h"
#include "system/memory.h"

void* MapChunk(bool checked) {
  if (!checked) RequireMemory(kChunkBytes);
  // Twice the size, for a start on a 2 MiB boundary; the rest goes back at
  // once. Its pages are taken only as they are written.
  void* area =
      ::mmap(nullptr, 2 * kChunkBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) throw Failure(0, "Out of system resources");
  const auto start = reinterpret_cast<uintptr_t>(area);
  const uintptr_t aligned = (start + kChunkBytes - 1) & ~uintptr_t{kChunkBytes - 1};
  if (aligned > start) ::munmap(area, aligned - start);
  if (aligned + kChunkBytes < start + 2 * kChunkBytes)
    ::munmap(reinterpret_cast<void*>(aligned + kChunkBytes),
             start + 2 * kChunkBytes - aligned - kChunkBytes);
  // Where huge pages are given only to those who ask (transparent huge pages
  // on "madvise"), this asks; elsewhere it changes nothing.
  ::madvise(reinterpret_cast<void*>(aligned), kChunkBytes, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void UnmapChunk(void* chunk) {
  ::munmap(chunk, kChunkBytes);
}

void GiveBackFreeHeap() {
#ifdef __GLIBC__
  ::malloc_trim(0);
#endif
}
