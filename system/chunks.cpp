#include "system/chunks.h"

#include <algorithm>

#include "system/failure.h"
#include "system/memory.h"

void ChunkAllowance::TakeChunk() {
  if (left_ < kChunkBytes) {
    const uint64_t quarter = (taken_ / 4 + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
    const uint64_t wanted = std::max<uint64_t>(kChunkBytes, quarter);
    try {
      RequireMemory(wanted);
      left_ = wanted;
    } catch (const Failure&) {
      if (wanted == kChunkBytes) throw;
      RequireMemory(kChunkBytes);
      left_ = kChunkBytes;
    }
  }
  left_ -= kChunkBytes;
  taken_ += kChunkBytes;
}
