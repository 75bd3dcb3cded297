#pragma once

#include <array>
#include <cstdint>

#include "system/chunks.h"

// The bytes of a record's text cells, one a cell, in drawing order, kept in
// blocks of kBlockCells cells: each block as runs of equal bytes where that
// is smaller, as its plain bytes where it is not, and found at once through
// the index (the layout is drawn in record.h). Cells are decoded only where
// they are read. The last block, until it is full, is kept plain apart.
//
// When memory cannot be had, Append throws Failure("Out of system resources")
// and the cells are fit only to be cleared.
class CellBytes {
 public:
  static constexpr uint64_t kBlockCells = 1024;

  explicit CellBytes(ChunkAllowance& allowance) : index_(allowance), packed_(allowance) {}

  uint64_t size() const { return finished_ * kBlockCells + openCount_; }
  uint64_t bytes() const { return index_.bytes() + packed_.bytes(); }  // chunks kept among them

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
  // Index entries: where the block begins in packed_, times two, plus 1 for runs.
  static constexpr uint64_t kRuns = 1;

  void Finish(const unsigned char* cells);
  void GiveBackUnneeded();
  const unsigned char* Block(uint64_t block, bool& runs) const;

  Chunks<uint64_t> index_;
  Chunks<unsigned char> packed_;
  uint64_t finished_ = 0;
  std::array<unsigned char, kBlockCells> open_;
  uint64_t openCount_ = 0;
  bool lastAsRuns_ = false;            // the last block finished is kept as runs
  uint64_t expectedEnd_ = UINT64_MAX;  // size() once all the cells expected have come
};
