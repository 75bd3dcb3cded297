#pragma once

#include <array>
#include <cstdint>

#include "picture/cell_blocks.h"
#include "system/chunks.h"

// The bytes of a record's text cells, one a cell, in drawing order, kept in
// blocks of kBlockCells cells, each in the smallest of: runs of equal bytes,
// codes of 2 or 4 bits among the few bytes it uses, its plain bytes (see
// cell_blocks.h); found at once through the index (the layout is drawn in
// record.h). Cells are decoded only where they are read. The last block,
// until it is full, is kept plain apart.
//
// When memory cannot be had, Append throws Failure("Out of system resources")
// and the cells are fit only to be cleared.
class CellBytes {
 public:
  static constexpr uint64_t kBlockCells = ::kBlockCells;

  // Codes are written and read as `shuffles` says (see ProcessorShuffles).
  explicit CellBytes(ChunkAllowance& allowance, bool shuffles = ProcessorShuffles())
      : index_(allowance), packed_(allowance), shuffles_(shuffles) {}

  uint64_t size() const { return finished_ * kBlockCells + openCount_; }
  uint64_t bytes() const { return index_.bytes() + packed_.bytes(); }  // chunks kept among them
  uint64_t packedBytes() const { return packed_.size(); }  // what the finished blocks take

  void Append(const unsigned char* from, uint64_t count);
  // Cells first .. first + count − 1, count <= kBlockCells: where they lie
  // plain in memory, or decoded into `buffer`, which has room for count.
  const unsigned char* Cells(uint64_t first, uint64_t count, unsigned char* buffer) const;
  // Asks memory ahead of their use for where cells first .. final are kept.
  void Prefetch(uint64_t first, uint64_t final) const;

  // Forgets the cells and keeps their chunks for the next ones.
  void clear();
  // The cells still to come are at most `cells`: the chunks kept beyond what
  // they can need are given back, now and as the cells come (until clear).
  void ExpectAtMost(uint64_t cells);
  void Release();
  // At most bytes() when `cells` cells are appended after Release.
  static uint64_t BytesFor(uint64_t cells);

 private:
  // How a block is kept. Index entries: where the block begins in packed_,
  // times four, plus its kind.
  enum Kind : uint64_t { kPlain, kRuns, kTwoBits, kFourBits };
  static uint64_t BlockBytes(Kind kind);
  static uint32_t BitsOf(Kind kind) { return kind == kTwoBits ? 2 : 4; }  // of a coded block

  void Finish(const unsigned char* cells);
  void KeepRuns(const unsigned char* pairs, uint64_t bytes);
  void Finished(Kind kind, uint64_t at);
  // Writes the block's cells as codes among the palette (found anew where
  // the last one does not have their bytes) or as plain bytes; gives which,
  // where they begin in packed_ and the block's runs.
  Kind WriteCoded(const unsigned char* cells, uint64_t& at, uint64_t& runs);
  bool WriteCodesAt(const unsigned char* cells, const Palette& palette, uint64_t& at,
                    uint32_t& used, uint64_t& runs);
  void GiveBackUnneeded();
  const unsigned char* Block(uint64_t block, Kind& kind) const;

  Chunks<uint64_t> index_;
  Chunks<unsigned char> packed_;
  const bool shuffles_;
  uint64_t finished_ = 0;
  std::array<unsigned char, kBlockCells> open_;
  uint64_t openCount_ = 0;
  Kind lastKind_ = kPlain;  // of the last block finished
  Palette palette_;         // of the last blocks coded, the bytes of all of them where they fit
  uint64_t expectedEnd_ = UINT64_MAX;  // size() once all the cells expected have come
};
