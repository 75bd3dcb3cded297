#include "picture/cell_bytes.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kBlockCells = CellBytes::kBlockCells;
constexpr uint64_t kVectors = kBlockCells / 16;
// A run is a pair: its byte, and its length less one.
constexpr uint64_t kLongestRun = 256;

__m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Where cells 16 × v .. 16 × v + 15 of a block of kBlockCells cells are each
// the same as the next, as 0xFF bytes; the block's last cell has no next.
__m128i SameAsNext(const unsigned char* cells, uint64_t v) {
  if (v + 1 < kVectors) return _mm_cmpeq_epi8(Load(cells + 16 * v), Load(cells + 16 * v + 1));
  // The last sixteen against themselves moved by one, within the block.
  const __m128i last = Load(cells + kBlockCells - 16);
  const __m128i notLast = _mm_srli_si128(_mm_set1_epi8(-1), 1);
  return _mm_and_si128(_mm_cmpeq_epi8(last, _mm_srli_si128(last, 1)), notLast);
}

// The runs of equal cells of a block, counted sixteen cells at a time, while
// the cells are copied to `out` as they are.
uint64_t CopyCountingRuns(const unsigned char* cells, unsigned char* out) {
  // Each byte of `same` counts the cells like their next at its place, at
  // most kVectors: they fit.
  __m128i same = _mm_setzero_si128();
  for (uint64_t v = 0; v + 1 < kVectors; ++v) {
    const __m128i these = Load(cells + 16 * v);
    same = _mm_sub_epi8(same, _mm_cmpeq_epi8(these, Load(cells + 16 * v + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), these);
  }
  same = _mm_sub_epi8(same, SameAsNext(cells, kVectors - 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + kBlockCells - 16),
                   Load(cells + kBlockCells - 16));
  const __m128i sums = _mm_sad_epu8(same, _mm_setzero_si128());
  const auto alike = static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  return kBlockCells - alike;
}

// The pairs of the block's runs, written to `out`; gives their bytes.
uint64_t WriteRuns(const unsigned char* cells, unsigned char* out) {
  unsigned char* at = out;
  uint64_t start = 0;
  // A bit for each cell that is the last of its run, 64 cells at a time: a
  // map's runs are long, and most words end one or two of them.
  for (uint64_t word = 0; word < kVectors / 4; ++word) {
    uint64_t ends = 0;
    for (uint64_t i = 0; i < 4; ++i)
      ends |= uint64_t{~static_cast<uint32_t>(_mm_movemask_epi8(SameAsNext(cells, 4 * word + i))) &
                       0xFFFF}
              << (16 * i);
    for (; ends != 0; ends &= ends - 1) {
      const uint64_t end = 64 * word + static_cast<uint64_t>(__builtin_ctzll(ends)) + 1;
      uint64_t length = end - start;
      for (; length > kLongestRun; length -= kLongestRun) {
        at[0] = cells[start];
        at[1] = kLongestRun - 1;
        at += 2;
      }
      at[0] = cells[start];
      at[1] = static_cast<unsigned char>(length - 1);
      at += 2;
      start = end;
    }
  }
  return static_cast<uint64_t>(at - out);
}

// Cells at .. at + count − 1 of a block kept as runs, into `out`.
void ReadRuns(const unsigned char* runs, uint64_t at, uint64_t count, unsigned char* out) {
  uint64_t start = 0;  // of the run at `runs`
  while (start + runs[1] + 1 <= at) {
    start += uint64_t{runs[1]} + 1;
    runs += 2;
  }
  while (count > 0) {
    const uint64_t n = std::min<uint64_t>(count, start + runs[1] + 1 - at);
    std::memset(out, runs[0], n);
    out += n;
    at += n;
    count -= n;
    start += uint64_t{runs[1]} + 1;
    runs += 2;
  }
}

}  // namespace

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

void CellBytes::Finish(const unsigned char* cells) {
  // Blocks come as the last one did, mostly: after runs, the runs are written
  // at once and kept where they are smaller; after plain bytes, the cells
  // are copied while their runs are counted, and written as runs only where
  // they are smaller. A run longer than kLongestRun takes a pair more for
  // each kLongestRun: at most kBlockCells / kLongestRun more in all.
  uint64_t at = 0;
  bool asRuns = false;
  if (lastAsRuns_) {
    unsigned char pairs[2 * kBlockCells];
    const uint64_t bytes = WriteRuns(cells, pairs);
    asRuns = bytes < kBlockCells;
    at = packed_.TakeInOneChunk(asRuns ? bytes : kBlockCells);
    std::memcpy(&packed_[at], asRuns ? pairs : cells, asRuns ? bytes : kBlockCells);
  } else {
    at = packed_.TakeInOneChunk(kBlockCells);
    unsigned char* block = &packed_[at];
    const uint64_t runs = CopyCountingRuns(cells, block);
    asRuns = 2 * (runs + kBlockCells / kLongestRun) < kBlockCells;
    if (asRuns) packed_.GiveBackLast(kBlockCells - WriteRuns(cells, block));
  }
  lastAsRuns_ = asRuns;
  index_.push_back(2 * at + (asRuns ? kRuns : 0));
  ++finished_;
  // Every 2 MiB of cells, what the rest can still need is known better.
  if (finished_ % (kChunkBytes / kBlockCells) == 0 && expectedEnd_ != UINT64_MAX)
    GiveBackUnneeded();
}

const unsigned char* CellBytes::Block(uint64_t block, bool& runs) const {
  const uint64_t entry = index_[block];
  runs = (entry & kRuns) != 0;
  return &packed_[entry / 2];
}

const unsigned char* CellBytes::Cells(uint64_t first, uint64_t count, unsigned char* buffer) const {
  uint64_t block = first / kBlockCells, at = first % kBlockCells;
  if (block == finished_) return open_.data() + at;
  bool runs = false;
  const unsigned char* cells = Block(block, runs);
  if (at + count <= kBlockCells && !runs) return cells + at;
  // Decoded, block by block.
  for (unsigned char* out = buffer; count > 0; cells = nullptr) {
    if (!cells) {
      ++block;
      at = 0;
      if (block == finished_) {
        std::memcpy(out, open_.data(), count);
        break;
      }
      cells = Block(block, runs);
    }
    const uint64_t n = std::min(count, kBlockCells - at);
    if (runs)
      ReadRuns(cells, at, n, out);
    else
      std::memcpy(out, cells + at, n);
    out += n;
    count -= n;
  }
  return buffer;
}

void CellBytes::Prefetch(uint64_t first, uint64_t final) const {
  constexpr uint64_t kLine = 64;  // bytes the processor fetches at once
  for (uint64_t block = first / kBlockCells; block <= final / kBlockCells && block < finished_;
       ++block) {
    bool runs = false;
    const unsigned char* cells = Block(block, runs);
    const uint64_t from = runs ? 0 : std::max(first, block * kBlockCells) % kBlockCells;
    const uint64_t to =
        runs ? kLine : std::min(final, block * kBlockCells + kBlockCells - 1) % kBlockCells;
    for (uint64_t i = from; i < to; i += kLine) __builtin_prefetch(cells + i);
    __builtin_prefetch(cells + to);
  }
}

void CellBytes::clear() {
  index_.clear();
  packed_.clear();
  finished_ = openCount_ = 0;
  lastAsRuns_ = false;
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
