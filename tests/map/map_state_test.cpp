#include "map/map_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/load_map.h"
#include "tests/support/temp_dir.h"

namespace {

struct Measure {
  const char* what;
  std::string bytes;
  int32_t width;
  int32_t height;
  friend void PrintTo(const Measure& m, std::ostream* os) { *os << m.what; }
};

// Where a CR ends the first piece of the read-ahead, its LF starting the next.
constexpr auto kAt = static_cast<int32_t>(TextFile::kBufferSize - 1);

class ScanMapFileTest : public testing::TestWithParam<Measure> {};

TEST_P(ScanMapFileTest, MeasuresWidthAndHeight) {
  TempDir dir;
  MeasureMap(dir.Write("map.txt", GetParam().bytes));
  EXPECT_EQ(mapState.MapWidth, GetParam().width);
  EXPECT_EQ(mapState.MapHeight, GetParam().height);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, ScanMapFileTest,
    testing::Values(
        Measure{"one line without a line end", "ab", 2, 1},
        Measure{"one final line end starts no line", "ab\r\n", 2, 1},
        Measure{"two final line ends do", "ab\r\n\r\n", 2, 2},
        Measure{"last line without a line end", "ab\r\ncd", 2, 2}, Measure{"empty file", "", 0, 1},
        Measure{"starts with a line end", "\r\nabc\r\nabc", 0, 3},
        Measure{"LF only", "abc\nabc\nabc\n", 3, 3},
        Measure{"CR LF", "abc\r\nabc\r\nabc\r\n", 3, 3},
        Measure{"CR only is one line, CRs dropped", "abc\rabc\rabc\r", 9, 1},
        Measure{"300 characters", std::string(300, 'X') + "\r\n" + std::string(300, 'X'), 300, 2},
        Measure{"0x1A first",
                "\x1A"
                "abc\r\nabc\r\n",
                0, 1},
        Measure{"0x1A inside the first line counts",
                "a\x1A"
                "b\r\ncd",
                3, 2},
        Measure{"0x1A in the second line stops the count",
                "ab\r\nc\x1A"
                "d\r\nef\r\ngh",
                2, 2},
        Measure{"0x1A starting the second line ends the file",
                "ab\r\n\x1A"
                "cd\r\nef",
                2, 1},
        Measure{"line ends across the buffer's edge",
                std::string(kAt, 'a') + "\r\n" + std::string(200, 'b') + "\r\n\r\n", kAt, 3}),
    [](const testing::TestParamInfo<Measure>& info) {
      std::string name;
      for (char c : std::string(info.param.what)) name += std::isalnum(c) ? c : '_';
      return name;
    });

// LineText holds the first line, CRs dropped, unless it is longer than a line
// kept whole can be; then it is empty.
TEST(ScanMapFileLineTest, KeepsTheFirstLineUpToTheLongestKept) {
  TempDir dir;
  for (std::size_t length : {std::size_t{3}, kLongestLineKept, kLongestLineKept + 1}) {
    SCOPED_TRACE(length);
    const std::string line(length, 'X');
    MeasureMap(dir.Write("map.txt", line + "\r\nS.X"));
    EXPECT_EQ(mapState.MapWidth, static_cast<int32_t>(length));
    EXPECT_EQ(mapState.MapHeight, 2);
    EXPECT_EQ(mapState.LineText, length <= kLongestLineKept ? line : "");
  }
}

TEST(ResetMapStateTest, SetsCountersAndKeepsNamesAndLine) {
  mapState.MapWidth = 7;
  mapState.MapHeight = 9;
  mapState.CursorColumn = 3;
  mapState.CursorRow = 4;
  mapState.TextTop = 65;
  mapState.LineText = "line";
  mapState.InputFileName = "in.txt";
  mapState.OutputFileName = "out.txt";
  ResetMapState();
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(mapState.CursorColumn, 0);
  EXPECT_EQ(mapState.CursorRow, 1);
  EXPECT_EQ(mapState.TextTop, 5);
  EXPECT_EQ(mapState.LineText, "line");
  EXPECT_EQ(mapState.InputFileName, "in.txt");
  EXPECT_EQ(mapState.OutputFileName, "out.txt");
}

TEST(ScanMapFileFailure, MissingFileLeavesTheResetSize) {
  TempDir dir;
  mapState.InputFileName = dir.PathOf("missing.txt");
  ResetMapState();
  try {
    ScanMapFile();
    FAIL() << "a missing map must fail";
  } catch (const IoFailure& failure) {
    EXPECT_EQ(failure.code(), 2);
    EXPECT_EQ(failure.message(), "File not found");
  }
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_TRUE(mapState.InputFile.bound);
  EXPECT_EQ(mapState.InputFile.name, mapState.InputFileName);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

// Lines are counted up to one more than a picture can have rows: the grid
// then fails, as for any picture too large.
TEST(ScanMapFileFailure, CountsLinesOnlyAsFarAsAPictureCanBe) {
  TempDir dir;
  constexpr int32_t kTallest = INT32_MAX / 20;  // 20 × 107374182 = 2147483640 pixels
  mapState.InputFileName = dir.Write("map.txt", "a\nb\nc\nd\ne\n");
  ResetMapState();
  mapState.MapHeight = kTallest - 2;  // as if the first line had been that many
  ScanMapFile();
  EXPECT_EQ(mapState.MapHeight, kTallest + 1);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

// A first line as wide as a picture can be is measured; one character more,
// and the reading stops there, with the lines after it not counted and the
// file closed: no picture of the map can be made. The lines are zeros of a
// sparse file, so they take no room on the disk.
TEST(ScanMapFileFailure, AFirstLineWiderThanAnyPictureIsNotReadToItsEnd) {
  TempDir dir;
  constexpr int32_t kWidest = INT32_MAX / 20;  // 20 × 107374182 = 2147483640 pixels
  const std::string widest = dir.WriteSparse("widest.txt", "", kWidest);
  const std::string tooWide = dir.WriteSparse("too-wide.txt", "", int64_t{kWidest} + 1);
  std::ofstream(tooWide, std::ios::binary | std::ios::app) << "\nS.X\n";
  struct Case {
    std::string name;
    bool fits;
  };
  std::vector<Case> cases = {{widest, true}, {tooWide, false}};
#ifndef _WIN32
  cases.push_back({"/dev/zero", false});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasureMap(c.name);
    if (c.fits) {
      EXPECT_EQ(mapState.MapWidth, kWidest);
    } else {
      EXPECT_GT(mapState.MapWidth, kWidest);
      EXPECT_LE(mapState.MapWidth, kWidest + int32_t{TextFile::kBufferSize});
      EXPECT_EQ(mapState.LineText, "");
    }
    EXPECT_EQ(mapState.MapHeight, 1);
    EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  }
}

}  // namespace
