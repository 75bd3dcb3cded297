// The far corner of the largest map pictures, painted at one, two and 1.25
// device pixels a pixel: it shows the pixels PixelAt gives, and the device
// pixels the same drawing shows near a picture's origin. Sides of 2^31 − k
// pixels; views wider than a tile, whose last row and column of tiles are
// cut at every place.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "picture/drawing.h"
#include "picture/raster.h"
#include "picture/surface.h"
#include "tests/support/load_map.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int64_t kLimit = int64_t{1} << 31;

// The map's one line, drawn in the last cells of its last row.
const std::string kLine = "XS.:C";

// The sides of the picture that the far corner is drawn again on, near its
// origin: larger than any view below. A far picture this narrow is its own
// near one across.
constexpr int32_t kNearSide = 4500;

struct Sides {
  int32_t width, height;
  bool operator<(const Sides& other) const {
    return std::pair(width, height) < std::pair(other.width, other.height);
  }
};

// Passes the map's drawing on to two surfaces: `far`, the whole picture, and
// `near`, which holds its part from (moveX, moveY) on, every place moved back
// by that much. The map's drawing sees the picture's sides, which need be no
// whole number of cells: its frame follows Width() and Height() and cuts the
// last cells short.
class FarAndNear : public Drawing {
 public:
  FarAndNear(Surface& far, Surface& near, Sides sides, int32_t moveX, int32_t moveY)
      : far_(far), near_(near), sides_(sides), moveX_(moveX), moveY_(moveY) {}

  void SetSize(int64_t, int64_t) override {
    far_.SetSize(sides_.width, sides_.height);
    near_.SetSize(sides_.width - moveX_, sides_.height - moveY_);
  }
  void RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) override {
    far_.RequireRoomForMapText(fileBytes, mapWidth, mapHeight);
    near_.RequireRoomForMapText(fileBytes, mapWidth, mapHeight);
  }
  int32_t Width() const override { return sides_.width; }
  int32_t Height() const override { return sides_.height; }
  bool AllWhite() const override { return far_.AllWhite(); }
  void SetPenColor(Color color) override {
    far_.SetPenColor(color);
    near_.SetPenColor(color);
  }
  void MoveTo(int32_t x, int32_t y) override {
    far_.MoveTo(x, y);
    near_.MoveTo(x - moveX_, y - moveY_);
  }
  void LineTo(int32_t x, int32_t y) override {
    far_.LineTo(x, y);
    near_.LineTo(x - moveX_, y - moveY_);
  }
  void LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) override {
    far_.LinesAcross(x0, x1, y, pitch, count);
    near_.LinesAcross(x0 - moveX_, x1 - moveX_, y - moveY_, pitch, count);
  }
  TextStyleId RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) override {
    const TextStyleId style = far_.RegisterStyle(bold, colorOf);
    EXPECT_EQ(near_.RegisterStyle(bold, colorOf), style);
    return style;
  }
  void TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                   TextStyleId style) override {
    far_.TextOutEach(x, y, pitch, text, style);
    near_.TextOutEach(x - moveX_, y - moveY_, pitch, text, style);
  }
  void TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch, std::size_t rowLength,
                   std::string_view text, TextStyleId style) override {
    far_.TextOutRows(x, y, pitch, rowPitch, rowLength, text, style);
    near_.TextOutRows(x - moveX_, y - moveY_, pitch, rowPitch, rowLength, text, style);
  }

 private:
  Surface &far_, &near_;
  Sides sides_;
  int32_t moveX_, moveY_;
};

// The far picture and its far corner again near the origin: a map of
// width / CellSize by height / CellSize cells, measured from a file of kLine
// and then sized, with its cursor where the lines before it would have left
// it, so that the line's characters fill the last cells of the last row;
// drawn by the load's own drawing. Made once for every test that paints them.
struct Pictures {
  Surface far{TestGlyphs()};
  Surface near{TestGlyphs()};
  int32_t moveX, moveY;  // a place of the far picture less these is its place on the near one
};

const Pictures& PicturesOf(Sides sides) {
  static std::map<Sides, std::unique_ptr<Pictures>> made;
  std::unique_ptr<Pictures>& pictures = made[sides];
  if (pictures) return *pictures;
  pictures = std::make_unique<Pictures>();
  pictures->moveX = sides.width - kNearSide;
  pictures->moveY = sides.height - kNearSide;
  TempDir dir;
  MeasureMap(dir.Write("far.txt", kLine + "\r\n"));
  MapState& m = mapState;
  m.MapWidth = sides.width / CellSize;
  m.MapHeight = sides.height / CellSize;
  m.CursorRow = m.MapHeight;
  m.CursorColumn = m.MapWidth - static_cast<int32_t>(kLine.size());
  m.TextTop = CellSize * m.MapHeight - 15;
  FarAndNear both(pictures->far, pictures->near, sides, pictures->moveX, pictures->moveY);
  DrawMap(both);
  return *pictures;
}

// Whether (x, y) lies in a text cell of kLine, where the map's drawing puts it.
bool InText(Sides sides, int64_t x, int64_t y) {
  const int64_t columns = sides.width / CellSize, rows = sides.height / CellSize;
  const int64_t top = CellSize * rows - 15;
  for (size_t i = 0; i < kLine.size(); ++i) {
    const int64_t column = columns - static_cast<int64_t>(kLine.size() - 1 - i);
    const int64_t left = CellSize * column - 12;
    const TextCell cell = TestGlyphs().Cells(true)[static_cast<unsigned char>(kLine[i])];
    if (x >= left && x < left + cell.width && y >= top && y < top + cell.height) return true;
  }
  return false;
}

constexpr Color kNothing = 0xFF00FFFFu;  // where nothing was painted

// The device pixels of an area where the placement puts it, in a buffer of
// just the area's device rectangle.
struct DevicePixels {
  int64_t left, top, width, height;
  std::vector<Color> pixels;

  Color At(int64_t x, int64_t y) const {
    return pixels[static_cast<size_t>((y - top) * width + (x - left))];
  }
};

DevicePixels Painted(const Surface& picture, const Area& area, const Placement& placement) {
  DevicePixels device;
  device.left = placement.DeviceX(area.left);
  device.top = placement.DeviceY(area.top);
  device.width = placement.DeviceX(area.right) - device.left;
  device.height = placement.DeviceY(area.bottom) - device.top;
  device.pixels.assign(static_cast<size_t>(device.width * device.height), kNothing);
  picture.Paint({device.pixels.data(), device.width, device.width, device.height, device.left,
                 device.top, placement},
                area);
  return device;
}

// The first device pixel of the area that is not the colour of its pixel of
// the picture, as PixelAt gives it; "" where there is none. At a ratio other
// than 1 the text cells are left out, as their glyphs have the detail of the
// device's pixels.
std::string UnlikePixelAt(const Surface& picture, Sides sides, const Area& area,
                          const Placement& at, const DevicePixels& device) {
  const bool identity = at.Identity();
  for (int64_t y = area.top; y < area.bottom; ++y)
    for (int64_t x = area.left; x < area.right; ++x) {
      if (!identity && InText(sides, x, y)) continue;
      const Color expected = picture.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y));
      for (int64_t dy = at.DeviceY(y); dy < at.DeviceY(y + 1); ++dy)
        for (int64_t dx = at.DeviceX(x); dx < at.DeviceX(x + 1); ++dx)
          if (device.At(dx, dy) != expected)
            return "device pixel " + std::to_string(dx) + ", " + std::to_string(dy) +
                   " of picture pixel " + std::to_string(x) + ", " + std::to_string(y);
    }
  return "";
}

// The first device pixel at which two paints of the same size differ.
std::string FirstDifference(const DevicePixels& shown, const DevicePixels& expected) {
  if (shown.width != expected.width || shown.height != expected.height) return "the sizes differ";
  for (size_t i = 0; i < shown.pixels.size(); ++i)
    if (shown.pixels[i] != expected.pixels[i])
      return "device pixel " + std::to_string(i % shown.width) + ", " +
             std::to_string(i / shown.width) + " of the area";
  return "";
}

// A ratio and the tiles Surface::Paint cuts an area into there, in pixels of
// the picture: 2048 device pixels across, 32768 device pixels in all.
struct Ratio {
  double ratio;
  int64_t tileColumns, tileRows;
};

constexpr Ratio kRatios[] = {{1, 2048, 16}, {2, 1024, 8}, {1.25, 1638, 12}};

struct FarCase {
  const char* what;
  int64_t kAcross, kDown;  // the sides are 2^31 − k; 0 across: kNearSide wide
  friend void PrintTo(const FarCase& c, std::ostream* os) { *os << c.what; }
};

class FarEndTest : public testing::TestWithParam<FarCase> {};

// Views of the far corner, over two tiles each way: their last row of tiles
// cut after each of its rows in turn and their last column after 1, 2, half,
// all but one and all of a tile's columns.
TEST_P(FarEndTest, TheFarCornerPaintsAsItsPixelsAndAsNearTheOrigin) {
  const FarCase& c = GetParam();
  const Sides sides{static_cast<int32_t>(c.kAcross == 0 ? kNearSide : kLimit - c.kAcross),
                    static_cast<int32_t>(kLimit - c.kDown)};
  const Pictures& pictures = PicturesOf(sides);
  ASSERT_EQ(pictures.far.Width(), sides.width);
  ASSERT_EQ(pictures.far.Height(), sides.height);
  for (const Ratio& r : kRatios) {
    const int64_t cuts[] = {1, 2, r.tileColumns / 2, r.tileColumns - 1, r.tileColumns};
    for (int64_t last = 1; last <= r.tileRows; ++last) {
      const int64_t columns = r.tileColumns + cuts[last % 5], rows = r.tileRows + last;
      SCOPED_TRACE("at " + std::to_string(r.ratio) + ", the last " + std::to_string(columns) +
                   " x " + std::to_string(rows) + " pixels");
      const Area area{sides.width - columns, sides.height - rows, sides.width, sides.height};
      const Placement at{r.ratio, 0, r.ratio, 0};
      const DevicePixels device = Painted(pictures.far, area, at);
      ASSERT_EQ(UnlikePixelAt(pictures.far, sides, area, at, device), "");
      // The same drawing near the origin of a picture, onto the same device pixels.
      const Area nearArea{area.left - pictures.moveX, area.top - pictures.moveY,
                          area.right - pictures.moveX, area.bottom - pictures.moveY};
      const Placement nearAt{r.ratio, r.ratio * pictures.moveX, r.ratio, r.ratio * pictures.moveY};
      ASSERT_EQ(FirstDifference(device, Painted(pictures.near, nearArea, nearAt)), "");
      // And onto the device's first pixels, where a view scrolled to the far
      // end puts it: the picture's origin far to the left and above.
      const Placement back{r.ratio, -static_cast<double>(device.left), r.ratio,
                           -static_cast<double>(device.top)};
      const DevicePixels moved = Painted(pictures.far, area, back);
      ASSERT_EQ(std::pair(moved.left, moved.top), std::pair(int64_t{0}, int64_t{0}));
      ASSERT_EQ(FirstDifference(moved, device), "");
    }
  }
}

// The side of the largest map, 107,374,182 cells of 20 pixels, whose far end
// once crashed; the largest picture; and pictures as high as 2^31 − k for k
// within a tile's rows and a cell of the limit, and as high as the second
// largest map. These are narrow: the map's drawing draws its upright cell
// lines one by one, 107 million of them across the largest picture.
INSTANTIATE_TEST_SUITE_P(Sides, FarEndTest,
                         testing::Values(FarCase{"largest_map", 8, 8},
                                         FarCase{"largest_picture", 1, 1}, FarCase{"high_2", 0, 2},
                                         FarCase{"high_7", 0, 7}, FarCase{"high_9", 0, 9},
                                         FarCase{"high_15", 0, 15}, FarCase{"high_17", 0, 17},
                                         FarCase{"high_19", 0, 19}, FarCase{"high_20", 0, 20},
                                         FarCase{"high_21", 0, 21}, FarCase{"high_28", 0, 28}),
                         [](const testing::TestParamInfo<FarCase>& info) {
                           return std::string(info.param.what);
                         });

#ifndef _WIN32  // the sanitizer build, which checks pointer arithmetic, is Linux's
// Pixels at the lowest addresses a process can have, below 1 GiB: where a
// pointer into them moved back by a place of the far corner (2^31 pixels, or
// 8 GiB) on its own, before it is moved forward again, runs past address 0,
// which the sanitizer build's checks of pointer arithmetic stop at.
class LowPixels {
 public:
  explicit LowPixels(size_t count) : bytes_(count * sizeof(Color)) {
    for (uintptr_t at = uintptr_t{1} << 24; at < uintptr_t{1} << 30 && !pixels_; at <<= 1) {
      void* made = mmap(reinterpret_cast<void*>(at), bytes_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (made == reinterpret_cast<void*>(at))
        pixels_ = static_cast<Color*>(made);
      else if (made != MAP_FAILED)
        munmap(made, bytes_);
    }
  }
  ~LowPixels() {
    if (pixels_) munmap(pixels_, bytes_);
  }
  LowPixels(const LowPixels&) = delete;
  LowPixels& operator=(const LowPixels&) = delete;
  Color* pixels() const { return pixels_; }

 private:
  size_t bytes_;
  Color* pixels_ = nullptr;
};

TEST(FarEndPixelsTest, TheFarCornerPaintsIntoPixelsAtLowAddresses) {
  constexpr int32_t kRight = INT32_MAX, kSide = 100;
  Surface surface{TestGlyphs()};
  surface.SetSize(kRight, kSide);
  surface.MoveTo(kRight - 30, 0);  // upright
  surface.LineTo(kRight - 30, kSide);
  surface.MoveTo(kRight - kSide, 50);  // across
  surface.LineTo(kRight, 50);
  LowPixels low(kSide * kSide);
  ASSERT_NE(low.pixels(), nullptr) << "no pixels below 1 GiB";
  const Area area{kRight - kSide, 0, kRight, kSide};
  surface.Paint({low.pixels(), kSide, kSide, kSide, area.left, 0, {}}, area);
  for (int64_t y = 0; y < kSide; ++y)
    for (int64_t x = 0; x < kSide; ++x)
      ASSERT_EQ(low.pixels()[y * kSide + x],
                surface.PixelAt(static_cast<int32_t>(area.left + x), static_cast<int32_t>(y)))
          << x << ", " << y;
}

#endif

}  // namespace
