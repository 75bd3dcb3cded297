#include "picture/cell_blocks.h"

#include <emmintrin.h>
#include <tmmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kVectors = kBlockCells / 16;

__m128i Load(const unsigned char* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

void Store(unsigned char* at, __m128i bytes) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), bytes);
}

// Where cells 16 × v .. 16 × v + 15 of a block are each the same as the
// next, as 0xFF bytes; the block's last cell has no next.
__m128i SameAsNext(const unsigned char* cells, uint64_t v) {
  if (v + 1 < kVectors) return _mm_cmpeq_epi8(Load(cells + 16 * v), Load(cells + 16 * v + 1));
  // The last sixteen against themselves moved by one, within the block.
  const __m128i last = Load(cells + kBlockCells - 16);
  const __m128i notLast = _mm_srli_si128(_mm_set1_epi8(-1), 1);
  return _mm_and_si128(_mm_cmpeq_epi8(last, _mm_srli_si128(last, 1)), notLast);
}

// The runs of a block from `same`, whose bytes count the cells like their
// next at each place (at most kVectors: they fit in a byte).
uint64_t RunsOf(__m128i same) {
  const __m128i sums = _mm_sad_epu8(same, _mm_setzero_si128());
  const auto alike = static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) +
                     static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  return kBlockCells - alike;
}

// The bytes of `bits` set in each byte of the vector, OR-ed together.
uint32_t AnyByte(__m128i bits) {
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 8));
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 4));
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 2));
  bits = _mm_or_si128(bits, _mm_srli_si128(bits, 1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(bits)) & 0xFF;
}

// The codes of a group of 16 × 8 / bits cells, vector i with the codes of
// cells 16 i .. 16 i + 15, put together as the layout has them.
template <uint32_t kBits>
__m128i GroupOf(const __m128i* codes) {
  if constexpr (kBits == 4) return _mm_or_si128(codes[0], _mm_slli_epi16(codes[1], 4));
  return _mm_or_si128(_mm_or_si128(codes[0], _mm_slli_epi16(codes[1], 2)),
                      _mm_or_si128(_mm_slli_epi16(codes[2], 4), _mm_slli_epi16(codes[3], 6)));
}

// Codes through the window's tables, 16 cells at a time: the byte of each
// cell's window must be the cell's own. In 4 bits a cell's code is its
// window, and the palette written is the window's table of bytes; in 2 bits
// its place among the palette's bytes. While kCount, the cells like their
// next and the windows used are counted as well.
struct Shuffled {
  __m128i byteOfWindow, codeOfWindow, low, window;
  __m128i all = _mm_set1_epi8(-1), same = _mm_setzero_si128();
  __m128i used[2] = {_mm_setzero_si128(), _mm_setzero_si128()};  // windows 0-7, 8-15
};

template <uint32_t kBits, bool kCount, bool kLast = false>
__attribute__((target("ssse3"))) inline __m128i CodesOf(Shuffled& s, const unsigned char* cells,
                                                        uint64_t v) {
  const __m128i bytes = Load(cells + 16 * v);
  const __m128i window = _mm_and_si128(_mm_srl_epi16(bytes, s.window), s.low);
  s.all = _mm_and_si128(s.all, _mm_cmpeq_epi8(_mm_shuffle_epi8(s.byteOfWindow, window), bytes));
  if constexpr (kCount) {
    const __m128i same =
        kLast ? SameAsNext(cells, v) : _mm_cmpeq_epi8(bytes, Load(cells + 16 * v + 1));
    s.same = _mm_sub_epi8(s.same, same);
  }
  if constexpr (kBits == 2) return _mm_shuffle_epi8(s.codeOfWindow, window);
  if constexpr (kCount) {  // bit w % 8 of a byte for window w
    const __m128i low = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m128i high = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 4, 8, 16, 32, 64, -128);
    s.used[0] = _mm_or_si128(s.used[0], _mm_shuffle_epi8(low, window));
    s.used[1] = _mm_or_si128(s.used[1], _mm_shuffle_epi8(high, window));
  }
  return window;
}

// Vectors from .. end − 1 of the block, whole groups of them.
template <uint32_t kBits, bool kCount>
__attribute__((target("ssse3"))) inline void WriteGroups(Shuffled& s, const unsigned char* cells,
                                                         unsigned char* codes, uint64_t from,
                                                         uint64_t end) {
  constexpr uint64_t kPerGroup = 8 / kBits;
  for (uint64_t v = from; v < end; v += kPerGroup) {
    __m128i group[kPerGroup];
    for (uint64_t i = 0; i < kPerGroup; ++i) group[i] = CodesOf<kBits, kCount>(s, cells, v + i);
    Store(codes + 16 * (v / kPerGroup), GroupOf<kBits>(group));
  }
}

template <uint32_t kBits>
__attribute__((target("ssse3"))) bool WriteShuffled(const unsigned char* cells,
                                                    const Palette& palette, unsigned char* out,
                                                    uint32_t& used, uint64_t& runs) {
  Shuffled s{Load(palette.byteOfWindow.data()), Load(palette.codeOfWindow.data()),
             _mm_set1_epi8(15), _mm_cvtsi32_si128(palette.window)};
  unsigned char* codes = out + PaletteBytes(kBits);
  constexpr uint64_t kPerGroup = 8 / kBits, kHalf = kVectors / 2;
  WriteGroups<kBits, true>(s, cells, codes, 0, kHalf);
  // Once the first half has more runs than runs could be smaller with, and
  // 4-bit codes use more windows than 2-bit codes could stand for, the rest
  // need not be counted.
  const __m128i half = _mm_sad_epu8(s.same, _mm_setzero_si128());
  const uint64_t alike = static_cast<uint64_t>(_mm_cvtsi128_si32(half)) +
                         static_cast<uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(half, 8)));
  used = kBits == 2 ? (1u << palette.count) - 1 : AnyByte(s.used[0]) | AnyByte(s.used[1]) << 8;
  if (2 * (kBlockCells / 2 - alike) >= CodedBytes(kBits) &&
      (kBits == 2 || __builtin_popcount(used) > 4)) {
    WriteGroups<kBits, false>(s, cells, codes, kHalf, kVectors);
    runs = kBlockCells / 2 - alike;
  } else {
    WriteGroups<kBits, true>(s, cells, codes, kHalf, kVectors - kPerGroup);
    __m128i group[kPerGroup];  // the last, whose last cell has no next
    for (uint64_t i = 0; i + 1 < kPerGroup; ++i)
      group[i] = CodesOf<kBits, true>(s, cells, kVectors - kPerGroup + i);
    group[kPerGroup - 1] = CodesOf<kBits, true, true>(s, cells, kVectors - 1);
    Store(codes + CodeBytes(kBits) - 16, GroupOf<kBits>(group));
    runs = RunsOf(s.same);
    if (kBits == 4) used = AnyByte(s.used[0]) | AnyByte(s.used[1]) << 8;
  }
  std::memcpy(out, kBits == 2 ? palette.bytes.data() : palette.byteOfWindow.data(),
              PaletteBytes(kBits));
  return _mm_movemask_epi8(s.all) == 0xFFFF;
}

// The same a cell at a time through the table of 256, for any palette: a
// cell's code is its place among the palette's bytes.
template <uint32_t kBits>
bool WriteLookedUp(const unsigned char* cells, const Palette& palette, unsigned char* out,
                   uint32_t& used, uint64_t& runs) {
  alignas(16) unsigned char codes[kBlockCells];
  uint32_t any = 0;
  for (uint64_t i = 0; i < kBlockCells; ++i) {
    const unsigned char code = palette.codeOf[cells[i]];
    codes[i] = code;
    any |= code;
    used |= 1u << (code & 15);
  }
  constexpr uint64_t kPerGroup = 8 / kBits;
  for (uint64_t v = 0; v < kVectors; v += kPerGroup) {
    __m128i group[kPerGroup];
    for (uint64_t i = 0; i < kPerGroup; ++i) group[i] = Load(codes + 16 * (v + i));
    Store(out + PaletteBytes(kBits) + 16 * (v / kPerGroup), GroupOf<kBits>(group));
  }
  std::memcpy(out, palette.bytes.data(), PaletteBytes(kBits));
  runs = CountRuns(cells);
  return any < 16;
}

// Cells at .. at + count − 1, a group of cells at a time through the palette.
template <uint32_t kBits>
__attribute__((target("ssse3"))) void ReadShuffled(const unsigned char* block, uint64_t at,
                                                   uint64_t count, unsigned char* out) {
  constexpr uint64_t kPerGroup = 8 / kBits, kGroupCells = 16 * kPerGroup;
  // Of 2 bits, the palette's 4 bytes and the first codes after them, never used.
  const __m128i palette = Load(block), mask = _mm_set1_epi8((1 << kBits) - 1);
  const unsigned char* codes = block + PaletteBytes(kBits);
  for (uint64_t group = at / kGroupCells; count > 0; ++group) {
    alignas(16) unsigned char cells[kGroupCells];
    const __m128i bits = Load(codes + 16 * group);
    for (uint64_t i = 0; i < kPerGroup; ++i)
      Store(cells + 16 * i,
            _mm_shuffle_epi8(palette, _mm_and_si128(_mm_srli_epi16(bits, kBits * i), mask)));
    const uint64_t from = at - group * kGroupCells;
    const uint64_t n = std::min(count, kGroupCells - from);
    std::memcpy(out, cells + from, n);
    out += n;
    at += n;
    count -= n;
  }
}

template <uint32_t kBits>
void ReadLookedUp(const unsigned char* block, uint64_t at, uint64_t count, unsigned char* out) {
  constexpr uint64_t kPerGroup = 8 / kBits, kGroupCells = 16 * kPerGroup;
  const unsigned char* codes = block + PaletteBytes(kBits);
  for (uint64_t c = at; c < at + count; ++c) {
    const unsigned char byte = codes[16 * (c / kGroupCells) + c % 16];
    *out++ = block[(byte >> (kBits * (c / 16 % kPerGroup))) & ((1 << kBits) - 1)];
  }
}

}  // namespace

uint64_t CountRuns(const unsigned char* cells) {
  __m128i same = _mm_setzero_si128();
  for (uint64_t v = 0; v < kVectors; ++v) same = _mm_sub_epi8(same, SameAsNext(cells, v));
  return RunsOf(same);
}

uint64_t CopyCountingRuns(const unsigned char* cells, unsigned char* out) {
  __m128i same = _mm_setzero_si128();
  for (uint64_t v = 0; v < kVectors; ++v) {
    same = _mm_sub_epi8(same, SameAsNext(cells, v));
    Store(out + 16 * v, Load(cells + 16 * v));
  }
  return RunsOf(same);
}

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

Palette PaletteOf(const unsigned char* bytes, uint32_t count) {
  Palette palette;
  palette.count = count;
  std::copy(bytes, bytes + count, palette.bytes.begin());
  std::sort(palette.bytes.begin(), palette.bytes.begin() + count);
  palette.codeOf.fill(Palette::kNotInIt);
  for (uint32_t k = 0; k < count; ++k)
    palette.codeOf[palette.bytes[k]] = static_cast<unsigned char>(k);
  for (int32_t window = 0; window <= 4 && palette.window < 0; ++window) {
    uint32_t windows = 0;  // bit w for each window w of the palette's bytes
    for (uint32_t k = 0; k < count; ++k) windows |= 1u << ((palette.bytes[k] >> window) & 15);
    if (static_cast<uint32_t>(__builtin_popcount(windows)) < count) continue;
    palette.window = window;
    for (uint32_t w = 0; w < 16; ++w)
      palette.byteOfWindow[w] = static_cast<unsigned char>((w ^ 1) << window);
    for (uint32_t k = 0; k < count; ++k) {
      const unsigned w = (palette.bytes[k] >> window) & 15;
      palette.byteOfWindow[w] = palette.bytes[k];
      palette.codeOfWindow[w] = static_cast<unsigned char>(k);
    }
  }
  return palette;
}

bool FindPalette(const unsigned char* cells, Palette& palette) {
  bool seen[256] = {};
  unsigned char bytes[16];
  uint32_t count = 0;
  for (uint64_t i = 0; i < kBlockCells; ++i) {
    if (seen[cells[i]]) continue;
    if (count == 16) return false;
    seen[cells[i]] = true;
    bytes[count++] = cells[i];
  }
  palette = PaletteOf(bytes, count);
  return true;
}

Palette Joined(const Palette& a, const Palette& b) {
  unsigned char bytes[32];
  unsigned char* end = std::set_union(a.bytes.begin(), a.bytes.begin() + a.count, b.bytes.begin(),
                                      b.bytes.begin() + b.count, bytes);
  const auto count = static_cast<uint32_t>(end - bytes);
  return count <= 16 ? PaletteOf(bytes, count) : b;
}

bool ProcessorShuffles() {
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  return shuffles;
}

bool WriteCodes(const unsigned char* cells, const Palette& palette, bool shuffles,
                unsigned char* out, uint32_t& used, uint64_t& runs) {
  used = 0;
  if (shuffles && palette.window >= 0) {
    if (palette.Bits() == 2) return WriteShuffled<2>(cells, palette, out, used, runs);
    return WriteShuffled<4>(cells, palette, out, used, runs);
  }
  if (palette.Bits() == 2) return WriteLookedUp<2>(cells, palette, out, used, runs);
  return WriteLookedUp<4>(cells, palette, out, used, runs);
}

void ReadCodes(const unsigned char* block, uint32_t bits, bool shuffles, uint64_t at,
               uint64_t count, unsigned char* out) {
  if (shuffles) {
    if (bits == 2) return ReadShuffled<2>(block, at, count, out);
    return ReadShuffled<4>(block, at, count, out);
  }
  if (bits == 2) return ReadLookedUp<2>(block, at, count, out);
  return ReadLookedUp<4>(block, at, count, out);
}
