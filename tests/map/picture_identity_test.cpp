// The map picture as the surface keeps it and paints it, against the same
// drawing calls drawn pixel by pixel as they come.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/load_map.h"
#include "tests/support/pixel_surface.h"
#include "tests/support/temp_dir.h"

namespace {

// Draws every load on MapPicture and on a PixelSurface too.
class PictureIdentityTest : public testing::Test {
 protected:
  PictureIdentityTest() { MapPicture.SetTap(&expected); }
  ~PictureIdentityTest() override { MapPicture.SetTap(nullptr); }

  void Load(const std::string& bytes) { LoadMap(dir.Write("map.txt", bytes)); }

  TempDir dir;
  PixelSurface expected;
  std::mt19937 random{20261222};
};

std::string EveryByte() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    bytes += static_cast<char>(byte);
    if (byte % 16 == 15) bytes += '\n';
  }
  return bytes;
}

struct MapBytes {
  const char* what;
  std::string bytes;
};

const MapBytes kMaps[] = {
    {"two lines of three", "S.X\r\n:.C"},
    {"lines of 4, 2 and 6 wrap", "SX.:\r\n.x\r\nC:..Xx"},
    {"ragged lines", "XXXXXX\n.\n::::::::::::\n\nSC\nX.X.X.X.X.X.X.X.X\n:"},
    {"empty lines", "abc\n\n\n\nd\n\n"},
    {"no width", "\nabc\nd"},
    {"empty file", ""},
    {"rows beyond the map's height", "a\r\nbcdefghijklmnop"},
    {"a character at column 0", "ab\ncd\nef"},
    {"every byte", EveryByte()},
    {"a 0x1A inside a line",
     "ab\x1A\x1A"
     "cd\n\x1A"
     "ef"},
};

TEST_F(PictureIdentityTest, EveryMapLooksAsDrawnPixelByPixel) {
  for (const MapBytes& map : kMaps) {
    SCOPED_TRACE(map.what);
    Load(map.bytes);
    EXPECT_EQ(PictureDifference(MapPicture, expected, random), "");
  }
}

TEST_F(PictureIdentityTest, ALoadAfterAnotherOfAnotherSizeShowsOnlyItsOwnMap) {
  const std::string sizes[] = {std::string(30, 'X') + "\n" + std::string(30, '.'),
                               "S.\n:C\n..\n::\n", "X.:SC\n" + std::string(25, ':') + "\n"};
  for (const std::string& map : sizes) {
    Load(map);
    EXPECT_EQ(PictureDifference(MapPicture, expected, random), "");
  }
}

// Bytes of address space the process holds now.
rlim_t AddressSpaceInUse() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// The surface cannot keep more text rows: the drawing ends there with the
// failure, and what was drawn before it is shown as drawn.
TEST_F(PictureIdentityTest, AFailureInTheMiddleOfTheDrawingLeavesWhatWasDrawn) {
  Load("X.:\nSCx\n");  // the glyphs are made before the memory is tight
  std::string map;
  for (int row = 0; row < 70000; ++row) map += row % 3 ? "X.:\n" : "SCx\n";
  MeasureMap(dir.Write("map.txt", map));
  DrawGrid();
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  // Beyond the 16 MB the program keeps for itself, room for the first chunks
  // of text (3.5 MB) but not for a second chunk of rows, which the 65,537th
  // row needs.
  tight.rlim_cur = AddressSpaceInUse() + (rlim_t{20} << 20);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  std::string message;
  try {
    DrawMapText();
  } catch (const Failure& failure) {
    message = failure.message();
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(message, "Out of system resources");
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  // Where the drawing stopped, and the first and the last rows.
  const int32_t stop = CellSize * mapState.CursorRow;
  EXPECT_GT(mapState.CursorRow, 1000);
  EXPECT_LT(mapState.CursorRow, 70000);
  for (int32_t top : {0, stop - 100, stop - 20, MapPicture.Height() - 50})
    EXPECT_EQ(AreaDifference(MapPicture, expected, -3, top, 66, 120), "") << top;
}

}  // namespace
