// The record's cells kept as runs, as codes among a palette or as plain
// bytes: whatever is read back is what was appended, from any cell, across
// blocks and the open block, written and read 16 cells at a time and a cell
// at a time; and each block is kept in the smallest of the ways.
#include "picture/cell_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <tuple>
#include <utility>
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

// A block of `runs` runs, of the `bytes` by turns.
std::string BlockOfRuns(size_t runs, const std::string& bytes = "X.") {
  std::vector<size_t> lengths;
  for (size_t i = 0; i < runs; ++i) lengths.push_back((i + 1) * kBlock / runs - i * kBlock / runs);
  return Runs(lengths, bytes);
}

// `count` cells of the `bytes` at random, every one of them among the first
// cells of each block.
std::string Random(uint64_t count, const std::string& bytes, uint32_t seed = 5) {
  std::mt19937 random(seed);
  std::string cells;
  for (uint64_t i = 0; i < count; ++i)
    cells += i % kBlock < bytes.size() ? bytes[i % kBlock] : bytes[random() % bytes.size()];
  return cells;
}

const std::string kLegend = ".:XSC";
const std::string k16 = "ABCDEFGHIJKLMNOP", k17 = k16 + "Q";
// No 4 bits of these bytes in a row tell them apart: coded through the table of 256.
const std::string kNoWindow("\x00\x80\x01", 3);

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
      {"2 bytes at random, in 2 bits", Random(3 * kBlock + 9, "X."), 1000},
      {"4 bytes at random, in 2 bits", Random(3 * kBlock + 9, "X.:S"), kBlock},
      {"the legend's 5 at random, in 4 bits", Random(3 * kBlock + 9, kLegend), 4096},
      {"16 bytes at random, in 4 bits", Random(3 * kBlock + 9, k16), 77},
      {"17 bytes at random, plain", Random(3 * kBlock + 9, k17), 4096},
      {"bytes 0, 127, 128 and 255 in 2 bits, 0 to 2 and 253 to 255 in 4",
       Random(2 * kBlock, std::string("\0\x7F\x80\xFF", 4)) +
           Random(2 * kBlock, std::string("\0\x01\x02\xFD\xFE\xFF", 6)),
       kBlock},
      {"bytes no window tells apart", Random(2 * kBlock + 1, kNoWindow), kBlock},
      {"a palette growing, and a block of 2 of its bytes in 2 bits",
       Random(kBlock, "ABCDE") + Random(kBlock, "ABCDEF") + Random(kBlock, "AF") +
           Random(kBlock, "BCDEF") + Random(kBlock, k17) + Random(kBlock, "ABCDE"),
       kBlock},
      {"codes, runs and plain bytes after one another",
       Random(kBlock, kLegend) + BlockOfRuns(20) + Random(kBlock, "X.") + noise +
           BlockOfRuns(3, kLegend) + Random(kBlock + 5, kNoWindow),
       500},
  };
}

void PrintTo(const CellsCase& cells, std::ostream* out) {
  *out << cells.what;
}

// A case's name of its words, and how its cells are written and read.
template <class Case>
std::string NameOf(const testing::TestParamInfo<std::tuple<Case, bool>>& info) {
  std::string name;
  for (char c : std::string(std::get<0>(info.param).what))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name + (std::get<1>(info.param) ? "_shuffled" : "_looked_up");
}

// Each case written and read 16 cells at a time, where the processor can,
// and a cell at a time.
class CellBytesTest : public testing::TestWithParam<std::tuple<CellsCase, bool>> {};

TEST_P(CellBytesTest, GivesBackWhatWasAppendedFromAnyCell) {
  const auto& [param, shuffles] = GetParam();
  if (shuffles && !ProcessorShuffles()) GTEST_SKIP() << "the processor has no SSSE3";
  const std::string& cells = param.cells;
  ChunkAllowance allowance;
  CellBytes store(allowance, shuffles);
  const auto* from = reinterpret_cast<const unsigned char*>(cells.data());
  for (size_t at = 0; at < cells.size(); at += param.piece)
    store.Append(from + at, std::min(param.piece, cells.size() - at));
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

INSTANTIATE_TEST_SUITE_P(Table, CellBytesTest,
                         testing::Combine(testing::ValuesIn(Cases()), testing::Bool()),
                         NameOf<CellsCase>);

// The bytes a block is kept in: runs where they are smaller than anything
// else, else codes of 2 bits (a palette of 4 bytes and 256 of codes) for up
// to 4 bytes, of 4 bits (16 and 512) for up to 16, else its plain bytes;
// either side of each edge.
struct KeptCase {
  const char* what;
  std::string block;
  uint64_t bytes;
};

std::vector<KeptCase> KeptCases() {
  return {
      {"one byte: a run of 256 cells a pair", std::string(kBlock, 'X'), 8},
      {"2 bytes", Random(kBlock, "X."), 260},
      {"4 bytes", Random(kBlock, "X.:S"), 260},
      {"5 bytes", Random(kBlock, "X.:SC"), 528},
      {"16 bytes", Random(kBlock, k16), 528},
      {"17 bytes", Random(kBlock, k17), kBlock},
      {"16 bytes no window tells apart",
       Random(kBlock,
              kNoWindow + std::string("\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E", 13)),
       528},
      {"2 bytes in 129 runs", BlockOfRuns(129), 258},
      {"2 bytes in 130 runs", BlockOfRuns(130), 260},
      {"5 bytes in 263 runs", BlockOfRuns(263, kLegend), 526},
      {"5 bytes in 264 runs", BlockOfRuns(264, kLegend), 528},
      {"17 bytes in 511 runs", BlockOfRuns(511, k17), 1022},
      {"17 bytes in 512 runs", BlockOfRuns(512, k17), kBlock},
  };
}

class KeptBytesTest : public testing::TestWithParam<std::tuple<KeptCase, bool>> {};

TEST_P(KeptBytesTest, IsTheSmallestWayAfterAnyBlock) {
  const auto& [param, shuffles] = GetParam();
  if (shuffles && !ProcessorShuffles()) GTEST_SKIP() << "the processor has no SSSE3";
  ASSERT_EQ(param.block.size(), kBlock);
  // After a block kept in each way, and after palettes of more bytes.
  const std::string before[] = {"",
                                std::string(kBlock, 'S'),
                                Random(kBlock, k16),
                                Random(kBlock, "X.:S"),
                                Random(kBlock, kLegend + "AB"),
                                Random(kBlock, k17)};
  for (const std::string& first : before) {
    ChunkAllowance allowance;
    CellBytes store(allowance, shuffles);
    store.Append(reinterpret_cast<const unsigned char*>(first.data()), first.size());
    const uint64_t bytes = store.packedBytes();
    store.Append(reinterpret_cast<const unsigned char*>(param.block.data()), kBlock);
    EXPECT_EQ(store.packedBytes() - bytes, param.bytes) << "after " << first.size() << " cells";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, KeptBytesTest,
                         testing::Combine(testing::ValuesIn(KeptCases()), testing::Bool()),
                         NameOf<KeptCase>);

// What the cells cost: blocks of few runs a fraction of a byte a cell, of
// the legend's characters at random about half a byte, noise a byte a cell
// and its index, never more; a small map's cells little more than they take.
TEST(CellBytesCostTest, RunsWhereSmallerAndNeverMoreThanAByteACell) {
  constexpr uint64_t kCells = 8 * (uint64_t{1} << 20);  // 4 chunks of plain bytes
  std::string land(kCells, 'X');
  for (uint64_t i = 39; i < kCells; i += 40) land[i] = '.';
  const std::string legend = Random(kCells, kLegend, 9);
  const std::string noise = Random(kCells, k17, 9);
  ChunkAllowance allowance;
  for (const std::string* cells : {&std::as_const(land), &legend, &noise}) {
    CellBytes store(allowance);
    store.Append(reinterpret_cast<const unsigned char*>(cells->data()), cells->size());
    EXPECT_LE(store.bytes(), CellBytes::BytesFor(kCells));
    if (cells == &land) {
      EXPECT_LE(store.bytes(), kCells / 10 + 2 * kChunkBytes);  // a pair for every 20 cells
    }
    if (cells == &legend) {
      EXPECT_LE(store.bytes(), kCells * 528 / kBlock + kCells / kBlock * 8 + 2 * kChunkBytes);
    }
  }
  CellBytes small(allowance);
  const std::string map = Random(40 * kBlock, kLegend);
  small.Append(reinterpret_cast<const unsigned char*>(map.data()), map.size());
  EXPECT_LE(small.bytes(), 2 * (40 * 528 + 40 * 8));  // no chunk of 2 MiB of its own
}

}  // namespace
