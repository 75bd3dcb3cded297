#include "picture/cell_bytes.h"

#include <algorithm>
#include <cstring>

void CellBytes::Append(const unsigned char* from, uint64_t count) {
  while (count > 0) {
    if (openCount_ == 0 && count >= kBlockCells) {  // a whole block straight from the caller
      Finish(from);
      from += kBlockCells;
      count -= kBlockCells;
      continue;
    }
    const uint64_t n = std::min(count, kBlockCells - openCount_);
    std::memcpy(open_.data() + openCount_, from, n);
    openCount_ += n;
    from += n;
    count -= n;
    if (openCount_ == kBlockCells) {
      Finish(open_.data());
      openCount_ = 0;
    }
  }
}

uint64_t CellBytes::BlockBytes(Kind kind) {
  if (kind == kTwoBits) return CodedBytes(2);
  if (kind == kFourBits) return CodedBytes(4);
  return kBlockCells;
}

void CellBytes::Finish(const unsigned char* cells) {
  // Blocks come as the last one did, mostly: after runs, the runs are written
  // at once and kept where nothing can be smaller; else the block is coded
  // (or copied) while its runs are counted, and written as runs only where
  // they are smaller. A run longer than kLongestRun takes a pair more for
  // each kLongestRun.
  unsigned char pairs[2 * kBlockCells];
  uint64_t runBytes = UINT64_MAX;
  if (lastKind_ == kRuns) {
    runBytes = WriteRuns(cells, pairs);
    if (runBytes < BlockBytes(kTwoBits)) return KeepRuns(pairs, runBytes);
  }
  uint64_t at = 0, runs = 0;
  const Kind kind = WriteCoded(cells, at, runs);
  if (runBytes == UINT64_MAX && 2 * runs < BlockBytes(kind)) runBytes = WriteRuns(cells, pairs);
  if (runBytes < BlockBytes(kind)) {
    packed_.GiveBackLast(BlockBytes(kind));
    return KeepRuns(pairs, runBytes);
  }
  Finished(kind, at);
}

void CellBytes::KeepRuns(const unsigned char* pairs, uint64_t bytes) {
  const uint64_t at = packed_.TakeInOneChunk(bytes);
  std::memcpy(&packed_[at], pairs, bytes);
  Finished(kRuns, at);
}

void CellBytes::Finished(Kind kind, uint64_t at) {
  lastKind_ = kind;
  index_.push_back(4 * at + kind);
  ++finished_;
  // Every 2 MiB of cells, what the rest can still need is known better.
  if (finished_ % (kChunkBytes / kBlockCells) == 0 && expectedEnd_ != UINT64_MAX)
    GiveBackUnneeded();
}

CellBytes::Kind CellBytes::WriteCoded(const unsigned char* cells, uint64_t& at, uint64_t& runs) {
  uint32_t used = 0;
  if (palette_.count == 0 || !WriteCodesAt(cells, palette_, at, used, runs)) {
    Palette found;
    if (!FindPalette(cells, found)) {
      // Bytes of many kinds: the next block's palette is found afresh, at
      // once (which takes a few cells where they are of many kinds again).
      palette_.count = 0;
      at = packed_.TakeInOneChunk(kBlockCells);
      runs = CopyCountingRuns(cells, &packed_[at]);
      return kPlain;
    }
    // The palette takes in the new bytes, so that blocks that each use some
    // of a map's few bytes are all coded at the first try.
    palette_ = Joined(palette_, found);
    WriteCodesAt(cells, palette_, at, used, runs);
  }
  if (palette_.count > 4 && __builtin_popcount(used) <= 4) {
    // Only a few of the palette's bytes: coded again in 2 bits among them.
    unsigned char bytes[4];
    uint32_t count = 0;
    for (uint32_t k = 0; k < 16; ++k)
      if (used & (1u << k)) bytes[count++] = packed_[at + k];
    packed_.GiveBackLast(BlockBytes(kFourBits));
    WriteCodesAt(cells, PaletteOf(bytes, count), at, used, runs);
    return kTwoBits;
  }
  return palette_.Bits() == 2 ? kTwoBits : kFourBits;
}

bool CellBytes::WriteCodesAt(const unsigned char* cells, const Palette& palette, uint64_t& at,
                             uint32_t& used, uint64_t& runs) {
  const uint64_t bytes = CodedBytes(palette.Bits());
  at = packed_.TakeInOneChunk(bytes);
  if (WriteCodes(cells, palette, shuffles_, &packed_[at], used, runs)) return true;
  packed_.GiveBackLast(bytes);
  return false;
}

const unsigned char* CellBytes::Block(uint64_t block, Kind& kind) const {
  const uint64_t entry = index_[block];
  kind = static_cast<Kind>(entry % 4);
  return &packed_[entry / 4];
}

namespace {

// Where in a block coded in `bits` bits the code of cell c lies.
uint64_t CodeByte(uint32_t bits, uint64_t c) {
  return PaletteBytes(bits) + 16 * (c / (16 * 8 / bits)) + c % 16;
}

}  // namespace

const unsigned char* CellBytes::Cells(uint64_t first, uint64_t count, unsigned char* buffer) const {
  uint64_t block = first / kBlockCells, at = first % kBlockCells;
  if (block == finished_) return open_.data() + at;
  Kind kind = kPlain;
  const unsigned char* cells = Block(block, kind);
  if (at + count <= kBlockCells && kind == kPlain) return cells + at;
  // Decoded, block by block.
  for (unsigned char* out = buffer; count > 0; cells = nullptr) {
    if (!cells) {
      ++block;
      at = 0;
      if (block == finished_) {
        std::memcpy(out, open_.data(), count);
        break;
      }
      cells = Block(block, kind);
    }
    const uint64_t n = std::min(count, kBlockCells - at);
    if (kind == kRuns)
      ReadRuns(cells, at, n, out);
    else if (kind == kPlain)
      std::memcpy(out, cells + at, n);
    else
      ReadCodes(cells, BitsOf(kind), shuffles_, at, n, out);
    out += n;
    count -= n;
  }
  return buffer;
}

void CellBytes::Prefetch(uint64_t first, uint64_t final) const {
  constexpr uint64_t kLine = 64;  // bytes the processor fetches at once
  for (uint64_t block = first / kBlockCells; block <= final / kBlockCells && block < finished_;
       ++block) {
    Kind kind = kPlain;
    const unsigned char* cells = Block(block, kind);
    const uint64_t from = std::max(first, block * kBlockCells) % kBlockCells;
    const uint64_t to = std::min(final, block * kBlockCells + kBlockCells - 1) % kBlockCells;
    // The bytes that hold cells from .. to, where they are found.
    uint64_t low = 0, high = kLine;  // runs: their first pairs
    if (kind == kPlain) {
      low = from;
      high = to;
    } else if (kind != kRuns) {
      __builtin_prefetch(cells);  // the palette
      low = CodeByte(BitsOf(kind), from);
      high = CodeByte(BitsOf(kind), to);
    }
    for (uint64_t i = low; i < high; i += kLine) __builtin_prefetch(cells + i);
    __builtin_prefetch(cells + high);
  }
}

void CellBytes::clear() {
  index_.clear();
  packed_.clear();
  finished_ = openCount_ = 0;
  lastKind_ = kPlain;
  palette_ = Palette();
  expectedEnd_ = UINT64_MAX;
}

void CellBytes::ExpectAtMost(uint64_t cells) {
  expectedEnd_ = size() + cells;
  GiveBackUnneeded();
}

void CellBytes::GiveBackUnneeded() {
  // The blocks still to be finished, at most: kept as plain bytes, they need
  // no more than their cells, where the open block's are kept now.
  const uint64_t end = std::max(expectedEnd_, size());
  const uint64_t blocks = end / kBlockCells - finished_;
  packed_.KeepAtMost(packed_.size() + blocks * kBlockCells);
  index_.KeepAtMost((index_.size() + blocks) * sizeof(uint64_t));
}

void CellBytes::Release() {
  clear();
  index_.Release();
  packed_.Release();
}

uint64_t CellBytes::BytesFor(uint64_t cells) {
  // Each chunk of packed blocks holds at least as many cells as it has bytes,
  // but for the end of the chunk that a block did not fit in.
  const uint64_t blocks = cells / kBlockCells;
  const uint64_t packed = cells + (cells / (kChunkBytes - kBlockCells) + 1) * kBlockCells;
  auto inChunks = [](uint64_t bytes) {
    return (bytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
  };
  return inChunks(packed) + inChunks(blocks * sizeof(uint64_t));
}
