// The record's cells kept as runs or plain bytes: whatever is read back is
// what was appended, from any cell, across blocks and the open block, and a
// block is kept as runs only where they are smaller.
#include "picture/cell_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kBlock = CellBytes::kBlockCells;

// Cells of runs of the given lengths, one byte after another from `bytes`.
std::string Runs(const std::vector<size_t>& lengths, const std::string& bytes) {
  std::string cells;
  for (size_t i = 0; i < lengths.size(); ++i)
    cells += std::string(lengths[i], bytes[i % bytes.size()]);
  return cells;
}

// A block of `runs` runs, by turns of 'X' and '.'.
std::string BlockOfRuns(size_t runs) {
  std::string cells;
  for (size_t i = 0; i < runs; ++i)
    cells += std::string((i + 1) * kBlock / runs - i * kBlock / runs, i % 2 ? '.' : 'X');
  return cells;
}

struct CellsCase {
  const char* what;
  std::string cells;
  size_t piece;  // appended so many at a time
};

std::vector<CellsCase> Cases() {
  std::mt19937 random(5);
  std::string noise(3 * kBlock + 17, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string roads;
  for (size_t row = 0; row < 40; ++row)
    roads += row % 7 == 0 ? std::string(300, '.')
                          : Runs({37 + row % 5, 1, 40, 2, 220 - row % 5}, "X.X:X");
  return {
      {"one byte", "S", 1},
      {"less than a block, in the open block", std::string(kBlock - 1, 'X'), 100},
      {"a run over three blocks and into the open one", std::string(3 * kBlock + 5, 'X'), 1},
      {"runs ending at a block's last cell and one cell either side",
       Runs({kBlock - 1, 1, kBlock, kBlock + 1, 2, kBlock - 2}, ".:"), 7},
      {"runs of 255, 256, 257 and 513 cells, split into pairs",
       Runs({255, 256, 257, 513, 3000}, "XS"), kBlock},
      {"bytes 0 and 255 in runs", Runs({300, 724, 1, 1023, 1000}, std::string("\0\xFF", 2)), 333},
      {"a map of land crossed by roads", roads, 1500},
      {"noise, kept plain", noise, 4096},
      {"blocks of 507 and 508 runs, either side of where runs stop being smaller",
       BlockOfRuns(507) + BlockOfRuns(508) + BlockOfRuns(507), kBlock},
  };
}

void PrintTo(const CellsCase& cells, std::ostream* out) {
  *out << cells.what;
}

class CellBytesTest : public testing::TestWithParam<CellsCase> {};

TEST_P(CellBytesTest, GivesBackWhatWasAppendedFromAnyCell) {
  const std::string& cells = GetParam().cells;
  ChunkAllowance allowance;
  CellBytes store(allowance);
  const auto* from = reinterpret_cast<const unsigned char*>(cells.data());
  for (size_t at = 0; at < cells.size(); at += GetParam().piece)
    store.Append(from + at, std::min(GetParam().piece, cells.size() - at));
  ASSERT_EQ(store.size(), cells.size());
  unsigned char buffer[kBlock];
  // Every first cell with lengths that end at, before and after block edges.
  for (uint64_t first = 0; first < cells.size(); ++first)
    for (uint64_t count : {uint64_t{1}, uint64_t{2}, uint64_t{63}, kBlock - 1, kBlock}) {
      count = std::min<uint64_t>(count, cells.size() - first);
      const unsigned char* got = store.Cells(first, count, buffer);
      ASSERT_EQ(std::string(reinterpret_cast<const char*>(got), count), cells.substr(first, count))
          << "cells " << first << " .. " << first + count - 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CellBytesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CellsCase>& info) {
                           std::string name;
                           for (char c : std::string(info.param.what))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// What the cells cost: blocks of few runs a fraction of a byte a cell, noise
// a byte a cell and its index, never more.
TEST(CellBytesCostTest, RunsWhereSmallerAndNeverMoreThanAByteACell) {
  constexpr uint64_t kCells = 8 * (uint64_t{1} << 20);  // 4 chunks of plain bytes
  std::string land(kCells, 'X');
  for (uint64_t i = 39; i < kCells; i += 40) land[i] = '.';
  std::mt19937 random(9);
  std::string noise(kCells, 0);
  for (char& c : noise) c = ".:XSC"[random() % 5];
  ChunkAllowance allowance;
  for (const std::string* cells : {&land, &noise}) {
    CellBytes store(allowance);
    store.Append(reinterpret_cast<const unsigned char*>(cells->data()), cells->size());
    EXPECT_LE(store.bytes(), CellBytes::BytesFor(kCells));
    if (cells == &land) {
      EXPECT_LE(store.bytes(), kCells / 10 + 2 * kChunkBytes);  // a pair for every 20 cells
    }
  }
}

}  // namespace
