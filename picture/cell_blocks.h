#pragma once

#include <array>
#include <cstdint>

// The ways one block of a record's text cells (kBlockCells of them) is
// written by CellBytes, and read back (the layout is drawn in record.h):
//
// - runs: (byte, length − 1) pairs, a run longer than kLongestRun in several;
// - codes: a cell's code is its byte's place in a palette of the few bytes
//   the block uses, 2 bits a cell for at most 4 bytes, 4 bits for at most 16.
//   The codes of 16 cells in a row take the same bits of 16 bytes in a row:
//
//     4 bits: byte j of group g (32 cells) = code of cell 32g + j
//                                          | code of cell 32g + 16 + j << 4
//     2 bits: byte j of group g (64 cells) = codes of cells 64g + j, + 16 + j,
//                                            + 32 + j, + 48 + j, from bit 0 up
//
//   so that 16 cells are coded, or decoded, with a few vector instructions.
//
// Cells at .. at + count − 1 of a block are read back from any of them.
constexpr uint64_t kBlockCells = 1024;
constexpr uint64_t kLongestRun = 256;

// The runs of equal cells of a block; CopyCountingRuns copies the cells to
// `out` as it counts them.
uint64_t CountRuns(const unsigned char* cells);
uint64_t CopyCountingRuns(const unsigned char* cells, unsigned char* out);
// The pairs of the block's runs, written to `out`; gives their bytes.
uint64_t WriteRuns(const unsigned char* cells, unsigned char* out);
void ReadRuns(const unsigned char* runs, uint64_t at, uint64_t count, unsigned char* out);

// The bytes a block's cells are coded among, and how a cell's byte is turned
// into its code.
struct Palette {
  static constexpr unsigned char kNotInIt = 0xFF;

  uint32_t count = 0;                     // bytes, 0 .. 16; 0 while there is none
  std::array<unsigned char, 16> bytes{};  // ascending: code k stands for bytes[k]
  // A shift of 0 .. 4 by which the 4 bits (byte >> window) & 15 tell the
  // bytes apart, so that a byte's code is found by a table of 16; else -1.
  int32_t window = -1;
  std::array<unsigned char, 16> byteOfWindow{};  // no byte of the palette: one of another window
  std::array<unsigned char, 16> codeOfWindow{};
  std::array<unsigned char, 256> codeOf{};  // kNotInIt where the byte is not in the palette

  uint32_t Bits() const { return count <= 4 ? 2 : 4; }
};

// The palette of `count` <= 16 distinct bytes.
Palette PaletteOf(const unsigned char* bytes, uint32_t count);
// The palette of the bytes a block's cells use, when they are at most 16.
bool FindPalette(const unsigned char* cells, Palette& palette);
// The palette of the bytes of both, where they are at most 16, else `b`'s.
Palette Joined(const Palette& a, const Palette& b);

// A block coded in `bits` bits: its palette, a byte for each code, then the
// codes.
constexpr uint64_t PaletteBytes(uint32_t bits) {
  return uint64_t{1} << bits;
}
constexpr uint64_t CodeBytes(uint32_t bits) {
  return kBlockCells * bits / 8;
}
constexpr uint64_t CodedBytes(uint32_t bits) {
  return PaletteBytes(bits) + CodeBytes(bits);
}

// Writes a block's cells coded in palette.Bits() bits, CodedBytes of them, to
// `out`; false, and `out` written for nothing, where a cell's byte is not in
// the palette. Gives the codes used (bit k where the palette written has
// byte k used; of a palette of up to 4 bytes all of them) and the block's
// runs of equal cells, or where there are too many for runs to be smaller,
// at least CodedBytes / 2 of them.
// With `shuffles`, 16 cells at a time (see ProcessorShuffles).
bool WriteCodes(const unsigned char* cells, const Palette& palette, bool shuffles,
                unsigned char* out, uint32_t& used, uint64_t& runs);
// Cells at .. at + count − 1 of a block coded in `bits` bits.
void ReadCodes(const unsigned char* block, uint32_t bits, bool shuffles, uint64_t at,
               uint64_t count, unsigned char* out);

// Whether the processor shuffles bytes by a vector of places (SSSE3), with
// which codes are written and read 16 cells at a time, where the palette
// has a window; else they are a cell at a time.
bool ProcessorShuffles();
