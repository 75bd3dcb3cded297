#include "map/map_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/map_state.h"
#include "picture/glyphs.h"
#include "picture/surface.h"
#include "tests/support/expected_picture.h"
#include "tests/support/load_map.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

// The load command's drawing of a map file.
void Load(const TempDir& dir, const std::string& bytes, Surface& picture) {
  LoadMap(dir.Write("map.txt", bytes), picture);
}

struct Glyph {
  char c;
  int32_t x, y;
};

// In Maps() top is 20 * row - 15 throughout: 5 for row 1, 45 for row 3.
struct Cursor {
  int32_t column, row, top;
};

struct MapCase {
  const char* what;
  std::string bytes;
  int32_t width, height;  // of the map, in cells
  std::vector<Glyph> glyphs;
  Cursor cursor;  // after the drawing
  friend void PrintTo(const MapCase& c, std::ostream* os) { *os << c.what; }
};

Color ColorOf(char c) {
  return c == '.' ? kRed : c == ':' ? kGreen : kBlack;
}

// White, a black frame on the outermost pixels, the cell lines, and each
// glyph's text cell at its place in its colour.
ExpectedPicture PictureOf(const MapCase& map) {
  const int32_t w = CellSize * map.width, h = CellSize * map.height;
  ExpectedPicture picture(w, h);
  picture.Row(0, kBlack);
  picture.Row(h - 1, kBlack);
  picture.Column(0, kBlack);
  picture.Column(w - 1, kBlack);
  for (int32_t i = 1; i < map.width; ++i) picture.Column(CellSize * i, kBlack);
  for (int32_t i = 1; i < map.height; ++i) picture.Row(CellSize * i, kBlack);
  for (const Glyph& g : map.glyphs)
    picture.Text(g.x, g.y, TestGlyphs().Cells(true)[static_cast<unsigned char>(g.c)], ColorOf(g.c));
  return picture;
}

// gtest takes only letters, digits and underscores in a parameter's name and wants each name once,
// so two cases must differ in more than punctuation. The cast keeps isalnum defined for negative
// chars.
std::string FileNameOf(const char* what) {
  std::string name;
  for (char c : std::string(what)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// Every line MapWidth long: character k of line r lands at (20k - 12, 20r - 15).
std::vector<Glyph> RegularGlyphs(const std::vector<std::string>& lines) {
  std::vector<Glyph> glyphs;
  for (size_t r = 1; r <= lines.size(); ++r)
    for (size_t k = 1; k <= lines[r - 1].size(); ++k)
      glyphs.push_back({lines[r - 1][k - 1], static_cast<int32_t>(20 * k - 12),
                        static_cast<int32_t>(20 * r - 15)});
  return glyphs;
}

// The places follow one rule: each line start and each character is a step that first wraps to
// column 0 of the next row if the column is beyond the width, then advances the column. With lines
// of 4, 2 and 6, the first line ends at column 5, so the second line's start wraps and '.' stands
// at column 1, x 8. The third line's start moves from 3 to 4, 'C' stands at x 68, and ':' wraps to
// column 0, x -12.
const std::vector<MapCase>& Maps() {
  // Other tests take cases 0, 1, 5 and the last by position, so a case put in between changes what
  // they load.
  static const std::vector<MapCase> maps = {
      {"two lines of three",
       "S.X\r\n:.C",
       3,
       2,
       {{'S', 8, 5}, {'.', 28, 5}, {'X', 48, 5}, {':', 8, 25}, {'.', 28, 25}, {'C', 48, 25}},
       {4, 2, 25}},
      {"lines of 4, 2 and 6 wrap",
       "SX.:\r\n.x\r\nC:..Xx",
       4,
       3,
       {{'S', 8, 5},
        {'X', 28, 5},
        {'.', 48, 5},
        {':', 68, 5},
        {'.', 8, 25},
        {'x', 28, 25},
        {'C', 68, 25},
        {':', -12, 45},
        {'.', 8, 45},
        {'.', 28, 45},
        {'X', 48, 45},
        {'x', 68, 45}},
       {5, 3, 45}},
      {"an empty line takes its lead-in step",
       "ab\n\ncd",
       2,
       3,
       {{'a', 8, 5}, {'b', 28, 5}, {'c', 28, 25}, {'d', -12, 45}},
       {1, 3, 45}},
      {"rows beyond the map's height lie below the picture",
       "a\r\nbcde",
       1,
       2,
       {{'a', 8, 5}, {'b', 8, 25}, {'c', -12, 45}, {'d', 8, 45}, {'e', -12, 65}},
       {1, 4, 65}},
      {"empty file", "", 0, 1, {}, {0, 1, 5}},
      {"empty first line", "\r\nab", 0, 2, {{'a', -12, 45}, {'b', -12, 65}}, {1, 4, 65}},
      {"regular map of 7 by 4",
       "XXXXXXX\r\n.......\r\n:::::::\r\nSC.:xXS\r\n",
       7,
       4,
       RegularGlyphs({"XXXXXXX", ".......", ":::::::", "SC.:xXS"}),
       {8, 4, 65}},
  };
  return maps;
}

class MapPictureTest : public testing::TestWithParam<MapCase> {};

TEST_P(MapPictureTest, DrawsGridAndCharactersAtTheCursor) {
  const MapCase& map = GetParam();
  TempDir dir;
  Surface picture{TestGlyphs()};
  Load(dir, map.bytes, picture);
  ASSERT_TRUE(picture.HasPicture());
  EXPECT_EQ(mapState.MapWidth, map.width);
  EXPECT_EQ(mapState.MapHeight, map.height);
  EXPECT_TRUE(PictureOf(map).Matches(picture, FileNameOf(map.what)));
  EXPECT_EQ(mapState.CursorColumn, map.cursor.column);
  EXPECT_EQ(mapState.CursorRow, map.cursor.row);
  EXPECT_EQ(mapState.TextTop, map.cursor.top);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

INSTANTIATE_TEST_SUITE_P(Maps, MapPictureTest, testing::ValuesIn(Maps()),
                         [](const testing::TestParamInfo<MapCase>& info) {
                           return FileNameOf(info.param.what);
                         });

TEST(MapPictureLoadsTest, EachLoadShowsOnlyItsOwnMap) {
  TempDir dir;
  Surface picture{TestGlyphs()};
  const MapCase& larger = Maps().back();
  const MapCase sequence[] = {larger, Maps()[0], Maps()[5], larger, Maps()[1]};
  for (const MapCase& map : sequence) {
    SCOPED_TRACE(map.what);
    Load(dir, map.bytes, picture);
    EXPECT_TRUE(PictureOf(map).Matches(picture, "load-" + FileNameOf(map.what)));
  }
}

struct HugeMap {
  int32_t width, height;
  friend void PrintTo(const HugeMap& m, std::ostream* os) { *os << m.width << " x " << m.height; }
};

class MapPictureTooLargeTest : public testing::TestWithParam<HugeMap> {};

TEST_P(MapPictureTooLargeTest, FailsWithoutPictureAndTheNextLoadWorks) {
  TempDir dir;
  Surface picture{TestGlyphs()};
  Load(dir, "S.X\r\n:.C", picture);
  ResetMapState();
  mapState.MapWidth = GetParam().width;
  mapState.MapHeight = GetParam().height;
  try {
    DrawGrid(picture, {});
    FAIL() << "DrawGrid made a picture of " << picture.Width() << " x " << picture.Height();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Out of system resources");
  }
  EXPECT_FALSE(picture.HasPicture());
  EXPECT_EQ(picture.Width(), 0);
  EXPECT_EQ(picture.Height(), 0);

  Load(dir, Maps()[1].bytes, picture);
  EXPECT_TRUE(PictureOf(Maps()[1]).Matches(picture, "after-failure"));
}

// With cells of 20 pixels, INT32_MAX / 20 + 1 is 107374183 cells or 2147483660 pixels, 13 more
// than an int32_t holds.
INSTANTIATE_TEST_SUITE_P(Sizes, MapPictureTooLargeTest,
                         testing::Values(HugeMap{INT32_MAX / CellSize + 1, 1},
                                         HugeMap{1, INT32_MAX / CellSize + 1},
                                         HugeMap{0, INT32_MAX},  // no pixels, but too high
                                         HugeMap{INT32_MAX, INT32_MAX}));

// A cursor whose next move would leave the 32-bit counters stops there, below
// anything that can be seen: the rest of the file is read by the same rules
// (a 0x1A inside a line is a character), nothing more is drawn, nothing fails.
struct CursorLimit {
  const char* what;
  int32_t mapWidth;
  std::string bytes;
  Cursor start, end;
  friend void PrintTo(const CursorLimit& c, std::ostream* os) { *os << c.what; }
};

class MapTextCursorLimitTest : public testing::TestWithParam<CursorLimit> {};

TEST_P(MapTextCursorLimitTest, StopsAndReadsToTheEndLeavingThePicture) {
  const CursorLimit& limit = GetParam();
  TempDir dir;
  Surface picture{TestGlyphs()};
  Load(dir, Maps()[0].bytes, picture);
  mapState.InputFileName = dir.Write("limit.txt", limit.bytes);
  Bind(mapState.InputFile, mapState.InputFileName);
  mapState.MapWidth = limit.mapWidth;
  mapState.CursorColumn = limit.start.column;
  mapState.CursorRow = limit.start.row;
  mapState.TextTop = limit.start.top;
  EXPECT_NO_THROW(DrawMapText(picture, {}));
  EXPECT_EQ(mapState.CursorColumn, limit.end.column);
  EXPECT_EQ(mapState.CursorRow, limit.end.row);
  EXPECT_EQ(mapState.TextTop, limit.end.top);
  EXPECT_EQ(mapState.LineText, "the last line");
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_TRUE(PictureOf(Maps()[0]).Matches(picture, std::string("limit-") + limit.what));

  Load(dir, Maps()[1].bytes, picture);
  EXPECT_TRUE(PictureOf(Maps()[1]).Matches(picture, std::string("after-limit-") + limit.what));
}

// LineText is the map's last line after the drawing, also where the rows
// before it, or it too, were read and drawn many at a time.
TEST(MapTextLineTest, IsTheLastLineReadAlsoAfterRowsDrawnTogether) {
  const std::string rows = [] {
    std::string many;
    for (int i = 0; i < 100; ++i) many += "SX.:\r\n";
    return many;
  }();
  const struct {
    const char* what;
    std::string bytes;
    std::string last;
  } cases[] = {
      {"even rows, the last one like them", rows + "C..S\r\n", "C..S"},
      {"even rows in LF lines", "SX.:\nXXXX\nC..S\n", "C..S"},
      {"a last line without a line end", rows + "C..S", "C..S"},
      {"a last line shorter than the others", rows + "C.\r\n", "C."},
      {"an empty line at the end", rows + "C..S\r\n\r\n", ""},
  };
  TempDir dir;
  Surface picture{TestGlyphs()};
  for (const auto& c : cases) {
    Load(dir, c.bytes, picture);
    EXPECT_EQ(mapState.LineText, c.last) << c.what;
  }
}

// The last row whose text top fits: 20 × 107374183 − 15 = 2147483645.
constexpr int32_t kLastRow = 107374183;
// One row further the top would be 2147483665, past INT32_MAX.
constexpr int32_t kLastTop = 2147483645;
const std::string kRestOfFile = "ab\r\ncd\x1A.:\r\nthe last line";

// In the first case the line start wraps from column 3 to the last row, 'a' and 'b' bring the
// column back to 3, and the next wrap is refused. Its starting top of 0 shows that the top is
// computed from the row, not added to. In the column case the line start and 'a' use up the two
// steps left, and 'b' stops.
INSTANTIATE_TEST_SUITE_P(
    Limits, MapTextCursorLimitTest,
    testing::Values(
        CursorLimit{"row", 2, kRestOfFile, {3, kLastRow - 1, 0}, {3, kLastRow, kLastTop}},
        // Every step wraps, as for a long file after an empty first line.
        CursorLimit{"row of width 0",
                    0,
                    std::string(100, 'X') + "\n" + kRestOfFile,
                    {1, kLastRow - 3, CellSize*(kLastRow - 3) - 15},
                    {1, kLastRow, kLastTop}},
        CursorLimit{"column", INT32_MAX, kRestOfFile, {INT32_MAX - 2, 1, 5}, {INT32_MAX, 1, 5}}),
    [](const testing::TestParamInfo<CursorLimit>& info) { return FileNameOf(info.param.what); });

}  // namespace
