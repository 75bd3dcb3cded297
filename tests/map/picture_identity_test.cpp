// The map picture as the surface keeps it and paints it, against the same
// drawing calls drawn pixel by pixel as they come.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/address_space.h"
#include "tests/support/identity_maps.h"
#include "tests/support/load_map.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

// Draws every load on a surface and on a PixelSurface too.
class PictureIdentityTest : public testing::Test {
 protected:
  void Load(const std::string& bytes) { LoadMap(dir.Write("map.txt", bytes), both); }

  TempDir dir;
  PixelSurface expected{TestGlyphs()};
  Surface picture{TestGlyphs()};
  TeeDrawing both{picture, expected};
  std::mt19937 random{20261222};
};

TEST(PictureIdentityTableTest, EveryMapLooksAsDrawnPixelByPixel) {
  EXPECT_EQ(MapsUnlikeTheirPixelByPixelPictures(TestGlyphs()), "");
}

TEST_F(PictureIdentityTest, ALoadAfterAnotherOfAnotherSizeShowsOnlyItsOwnMap) {
  const std::string sizes[] = {std::string(30, 'X') + "\n" + std::string(30, '.'),
                               "S.\n:C\n..\n::\n", "X.:SC\n" + std::string(25, ':') + "\n"};
  for (const std::string& map : sizes) {
    Load(map);
    EXPECT_EQ(PictureDifference(picture, expected, random), "");
  }
}

// Drawings near a map's, drawn on a surface of their own: rows of cells at a
// pitch over upright lines at that pitch, and what sets a drawing apart from
// a map's (a line over the text after it, text at another pitch, lines that
// differ under the cells, rows across the text, two styles of one byte).
struct Scene {
  const char* what;
  void (*draw)(Drawing& d);
};

constexpr int32_t kSceneWidth = 20 * 13, kSceneHeight = 20 * 9;

std::array<Color, 256> SceneColors(Color x) {
  std::array<Color, 256> colorOf;
  colorOf.fill(kBlack);
  colorOf['S'] = kRed;
  colorOf[':'] = kGreen;
  colorOf['X'] = x;
  return colorOf;
}

// The frame, upright lines every `pitch` from `offset`, and row lines every 20.
void SceneGrid(Drawing& d, int32_t pitch, int32_t offset) {
  d.SetSize(kSceneWidth, kSceneHeight);
  d.MoveTo(0, 0);
  d.LineTo(kSceneWidth - 1, 0);
  d.LineTo(kSceneWidth - 1, kSceneHeight);
  d.MoveTo(kSceneWidth - 1, kSceneHeight - 1);
  d.LineTo(0, kSceneHeight - 1);
  d.LineTo(0, 0);
  for (int32_t x = offset; x < kSceneWidth; x += pitch) {
    d.MoveTo(x, 0);
    d.LineTo(x, kSceneHeight);
  }
  d.LinesAcross(0, kSceneWidth, 20, 20, kSceneHeight / 20 - 1);
}

// Rows of `columns` cells at (8, top), pitch by 20, the last row shorter.
void SceneRows(Drawing& d, int32_t top, int32_t pitch, int rows, int columns, Color x = kBlack) {
  std::string bytes;
  for (int i = 0; i < rows * columns; ++i) bytes += "SX.:XxC"[i % 7];
  const TextStyleId style = d.RegisterStyle(true, SceneColors(x));
  d.TextOutRows(8, top, pitch, 20, static_cast<size_t>(columns), bytes, style);
  d.TextOutEach(8, top + rows * 20, pitch, bytes.substr(0, static_cast<size_t>(columns / 2)),
                style);
}

const Scene kScenes[] = {
    {"a map's rows of cells",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       SceneRows(d, 5, 20, 6, 13);
     }},
    {"a line across the text drawn after it",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       SceneRows(d, 5, 20, 6, 13);
       d.SetPenColor(kRed);
       d.MoveTo(0, 30);
       d.LineTo(kSceneWidth, 30);
       d.MoveTo(3, 0);
       d.LineTo(200, 170);
     }},
    {"text at another pitch than the lines",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       SceneRows(d, 5, 13, 6, 19);
     }},
    {"upright lines through the cells, and at another pitch",
     [](Drawing& d) {
       SceneGrid(d, 20, 10);
       d.MoveTo(137, 0);
       d.LineTo(137, kSceneHeight);
       SceneRows(d, 5, 20, 6, 13);
     }},
    {"row lines through the text, one of them white",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       d.LinesAcross(0, kSceneWidth, 9, 40, 4);
       d.SetPenColor(kWhite);
       d.MoveTo(0, 47);
       d.LineTo(kSceneWidth, 47);
       SceneRows(d, 5, 20, 6, 13);
     }},
    {"upright lines in one call, from left of the picture to right of it, one under the text",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       d.SetPenColor(kRed);
       d.LinesDown(-30, 30, kSceneHeight + 5, 7, 12);
       SceneRows(d, 5, 20, 6, 13);
       d.SetPenColor(kGreen);
       d.LinesDown(13, 40, -10, 12, 3);
     }},
    {"two styles of the same byte",
     [](Drawing& d) {
       SceneGrid(d, 20, 20);
       SceneRows(d, 5, 20, 3, 13, kBlack);
       SceneRows(d, 85, 20, 3, 13, kRed);
     }},
};

TEST(PaintedSceneTest, EverySceneLooksAsDrawnPixelByPixel) {
  std::mt19937 random{20261222};
  for (const Scene& scene : kScenes) {
    SCOPED_TRACE(scene.what);
    Surface surface{TestGlyphs()};
    PixelSurface expected{TestGlyphs()};
    TeeDrawing both{surface, expected};
    scene.draw(both);
    EXPECT_EQ(PictureDifference(surface, expected, random, 200), "");
  }
}

// The surface cannot keep more text: the load ends with the failure and no
// picture, the record's memory given back, and the next load is drawn whole.
TEST_F(PictureIdentityTest, AFailureInTheMiddleOfTheDrawingLeavesNoPicture) {
  // The glyphs are made before the memory is tight, and the chunks of a
  // block of cells and of its index are kept.
  std::string first;
  for (int r = 0; r < 200; ++r) first += "X.:SCx\n";
  Load(first);
  std::string row;
  for (int column = 0; column < 1000; ++column) row += "X.:SC"[column % 5];
  std::string map;
  for (int r = 0; r < 5000; ++r) map += row + "\n";
  MeasureMap(dir.Write("map.txt", map));
  DrawGrid(picture, {});
  std::string message;
  // Less room than another chunk of text and the reserve the program keeps
  // for itself need: the first is kept from the load before.
  WithAddressSpaceLimited(4 << 20, [&] {
    try {
      DrawMapText(picture, {});
    } catch (const Failure& failure) {
      message = failure.message();
    }
  });
  if (IsSkipped()) return;
  EXPECT_EQ(message, "Out of system resources");
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_GT(mapState.CursorRow, 1);
  EXPECT_LT(mapState.CursorRow, 5000);
  EXPECT_FALSE(picture.HasPicture());
  EXPECT_EQ(picture.RecordBytes(), 0u);
  Load("S.X\r\n:.C\r\nXX");
  EXPECT_EQ(PictureDifference(picture, expected, random), "");
}

// Runs of equal cells cut at every edge of a paint. Each line has a run that
// begins at character c and one that ends just before it, for c where cell
// c begins at an edge of a tile (x = 2048 from the picture's left: c = 103;
// 2048 from an area's left at cell 50: cut by x = 3036, c = 152) or of an
// area (its left at cell 50, its right where cell 150 begins), and one cell
// either side. The areas are painted in tiles of 2048 pixels across.
TEST_F(PictureIdentityTest, RunsCutAtEveryEdgeOfAPaintLookAsDrawnPixelByPixel) {
  constexpr int kColumns = 170;
  auto left = [](int c) { return 20 * c - 12; };
  std::string map;
  for (int c : {49, 50, 51, 102, 103, 104, 149, 150, 151, 152, 153}) {
    map += std::string(c - 1, 'X') + std::string(kColumns - c + 1, '.') + "\n";
    map += std::string(c - 1, ':') + std::string(kColumns - c + 1, 'X') + "\n";
  }
  Load(map);
  const int32_t height = picture.Height();
  const struct {
    const char* what;
    int32_t left, right;
  } areas[] = {
      {"the whole picture", 0, picture.Width()},
      {"from where cell 50 begins, over two tiles", left(50), left(50) + 2400},
      {"from a cell before it", left(49), left(49) + 300},
      {"from a cell after it", left(51), left(51) + 300},
      {"from within cell 50", left(50) + 3, left(50) + 300},
      {"up to where cell 150 begins", left(120), left(150)},
      {"up to a cell before it", left(120), left(149)},
      {"up to a cell after it", left(120), left(151)},
      {"up to within cell 150", left(120), left(150) + 4},
  };
  for (const auto& area : areas) {
    SCOPED_TRACE(area.what);
    EXPECT_EQ(AreaDifference(picture, expected, area.left, 0, area.right - area.left, height), "");
  }
}

// What a map's record costs stays within what the surface says it will at
// most: square maps, ragged and wrapping lines, tall and narrow ones.
TEST(RecordBytesForMapTest, IsAnUpperBoundOfAMapsRecord) {
  TempDir dir;
  auto lines = [](int count, auto line) {
    std::string map;
    for (int i = 0; i < count; ++i) map += line(i) + "\r\n";
    return map;
  };
  const std::string maps[] = {
      lines(300, [](int) { return std::string(300, 'X'); }),
      lines(200'000, [](int i) { return i == 0 ? std::string("abc") : std::string(i % 6, ':'); }),
      lines(100'000, [](int i) { return i == 0 ? std::string("a") : std::string(1 + i % 4, 'S'); }),
      lines(300'000, [](int) { return std::string("S.X"); }),
      EveryByte(),
  };
  for (const std::string& map : maps) {
    Surface picture{TestGlyphs()};  // nothing kept from a larger picture before
    LoadMap(dir.Write("map.txt", map), picture);
    EXPECT_LE(picture.RecordBytes(),
              Surface::RecordBytesForMap(map.size(), mapState.MapWidth, mapState.MapHeight))
        << mapState.MapWidth << " x " << mapState.MapHeight;
  }
}

}  // namespace
