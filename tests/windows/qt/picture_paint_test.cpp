// The picture painted with a painter, as the view paints it. At a device
// pixel ratio other than 1 every pixel of the picture covers the device pixels
// a painter fills for it, and glyphs are drawn at the device's detail, only
// inside their cells and only in their colour; through a spare image it looks
// as it does painted straight into the painter's.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "picture/glyphs.h"
#include "picture/surface.h"
#include "windows/qt/picture_paint.h"
#include "windows/qt/qt_glyphs.h"

namespace {

struct Cell {
  int32_t x, y, width, height;
  Color color;
};

constexpr int kWidth = 61, kHeight = 45;
constexpr Color kNothing = 0xFFFF00FF;  // where nothing was painted
// Where the same drawing is made again, at the far corner of a picture
// 2^31 − 1 pixels wide.
constexpr int32_t kFar = INT32_MAX - kWidth;

class DevicePixelsTest : public testing::TestWithParam<double> {
 protected:
  void SetUp() override {
    surface_.SetSize(kWidth, kHeight);
    far_.SetSize(kFar + kWidth, kFar + kHeight);
    for (int32_t x = 0; x <= kWidth; x += 20) Line(x, 0, x, kHeight);
    for (int32_t y = 0; y <= kHeight; y += 20) Line(0, y, kWidth, y);
    Line(0, 0, kWidth - 1, kHeight - 1);  // a slope that is not 45 degrees
    Line(kWidth - 1, 0, kWidth - 1, kHeight);
    Text(-3, 4, "S", kRed);  // cut on the left
    Text(8, 20, ":", kGreen);
    Text(30, 27, "XW", kBlack);  // two cells from one call
    Text(52, 38, "C", kRed);     // cut at the bottom and the right
  }

  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    surface_.MoveTo(x0, y0);
    surface_.LineTo(x1, y1);
    far_.MoveTo(x0 + kFar, y0 + kFar);
    far_.LineTo(x1 + kFar, y1 + kFar);
  }

  // Bold text in one colour, its cells side by side at the first one's advance.
  void Text(int32_t x, int32_t y, const std::string& text, Color color) {
    std::array<Color, 256> colorOf;
    colorOf.fill(color);
    const std::array<TextCell, 256>& cells = glyphs_.Cells(true);
    const int32_t pitch = cells[static_cast<unsigned char>(text[0])].width;
    surface_.TextOutEach(x, y, pitch, text, surface_.RegisterStyle(true, colorOf));
    far_.TextOutEach(x + kFar, y + kFar, pitch, text, far_.RegisterStyle(true, colorOf));
    for (size_t i = 0; i < text.size(); ++i) {
      const TextCell cell = cells[static_cast<unsigned char>(text[i])];
      cells_.push_back({x + static_cast<int32_t>(i) * pitch, y, cell.width, cell.height, color});
    }
  }

  // An image at the ratio with the picture painted at (1, 1): the painter's
  // device position of a pixel is then fractional for most ratios.
  QImage Blank() const {
    const double ratio = GetParam();
    QImage image(static_cast<int>(std::ceil((kWidth + 2) * ratio)),
                 static_cast<int>(std::ceil((kHeight + 2) * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kNothing);
    return image;
  }

  // Straight into the image, or through a spare image of `spare` device
  // pixels a side, a piece at a time.
  QImage Painted(const std::vector<QRect>& areas, int spare = 0) const {
    return PaintedOf(surface_, QPointF(1, 1), areas, spare);
  }

  // The same for a picture whose origin is at `origin` of the image.
  QImage PaintedOf(const Surface& picture, QPointF origin, const std::vector<QRect>& areas,
                   int spare = 0) const {
    QImage image = Blank();
    QPainter painter(&image);
    painter.translate(origin);
    QImage through(spare, spare, QImage::Format_RGB32);
    for (const QRect& area : areas) {
      if (spare > 0)
        PaintThrough(picture, painter, area, through);
      else
        EXPECT_TRUE(PaintStraight(picture, painter, area));
    }
    return image;
  }

  // Each pixel of the picture as a painter fills a 1 x 1 rectangle with it.
  QImage FilledPixelByPixel() const {
    QImage image = Blank();
    QPainter painter(&image);
    painter.translate(1, 1);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        painter.fillRect(QRectF(x, y, 1, 1), QColor::fromRgb(surface_.PixelAt(x, y)));
    return image;
  }

  // For each device pixel the cell it belongs to, or -1.
  std::vector<int> CellOfEachDevicePixel() const {
    QImage image = Blank();
    image.fill(0u);
    {
      QPainter painter(&image);
      painter.translate(1, 1);
      for (size_t i = 0; i < cells_.size(); ++i) {
        const QRectF cell = QRectF(cells_[i].x, cells_[i].y, cells_[i].width, cells_[i].height) &
                            QRectF(0, 0, kWidth, kHeight);
        painter.fillRect(cell, QColor::fromRgb(static_cast<QRgb>(i + 1)));
      }
    }
    std::vector<int> owner;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        owner.push_back(static_cast<int>(image.pixel(x, y) & 0xFFFFFF) - 1);
    return owner;
  }

  QtGlyphSource source_;
  Glyphs glyphs_{source_};
  Surface surface_{glyphs_};
  Surface far_{glyphs_};
  std::vector<Cell> cells_;
};

TEST_P(DevicePixelsTest, PixelsCoverTheirDevicePixelsAndInkStaysInItsCell) {
  const QImage painted = Painted({QRect(0, 0, kWidth, kHeight)});
  const QImage expected = FilledPixelByPixel();
  const std::vector<int> owner = CellOfEachDevicePixel();
  std::vector<int> ink(cells_.size(), 0);
  int differences = 0;  // inside cells, from the 1x picture blown up
  for (int y = 0, i = 0; y < painted.height(); ++y) {
    for (int x = 0; x < painted.width(); ++x, ++i) {
      const Color pixel = painted.pixel(x, y);
      if (owner[i] < 0) {
        ASSERT_EQ(pixel, expected.pixel(x, y)) << "device pixel " << x << ", " << y;
        continue;
      }
      const Color color = cells_[owner[i]].color;
      ASSERT_TRUE(pixel == kWhite || pixel == color) << "device pixel " << x << ", " << y;
      if (pixel == color) ++ink[owner[i]];
      if (pixel != expected.pixel(x, y)) ++differences;
    }
  }
  for (size_t c = 0; c < cells_.size(); ++c) EXPECT_GT(ink[c], 0) << "cell " << c;
  if (GetParam() == 1) {
    EXPECT_EQ(differences, 0);
  } else if (GetParam() == 2) {
    EXPECT_GT(differences, 0) << "the glyphs are the 1x glyphs doubled";
  }
}

TEST_P(DevicePixelsTest, AreasPaintedApartMeetWithoutSeams) {
  const QImage whole = Painted({QRect(0, 0, kWidth, kHeight)});
  const QImage pieces =
      Painted({QRect(0, 0, 31, 17), QRect(31, 0, kWidth - 31, 17), QRect(0, 17, 7, kHeight - 17),
               QRect(7, 17, kWidth - 7, kHeight - 17)});
  EXPECT_EQ(whole, pieces);
}

TEST_P(DevicePixelsTest, TilesHandedToThePainterLookAsThoseDrawnIntoTheImage) {
  const QImage straight = Painted({QRect(0, 0, kWidth, kHeight)});
  EXPECT_EQ(Painted({QRect(0, 0, kWidth, kHeight)}, 512), straight);
  EXPECT_EQ(Painted({QRect(0, 0, kWidth, kHeight)}, 17), straight);  // in many pieces
}

// The same drawing at the far corner of a picture 2^31 − 1 pixels wide, with
// the painter's origin far to the left and above, as a view scrolled there
// has it (beyond 2^32 device pixels at 2): straight into the image and
// through a spare image, the device pixels of the drawing near the origin.
TEST_P(DevicePixelsTest, TheFarCornerPaintsAsTheNearOne) {
  const QImage near = Painted({QRect(0, 0, kWidth, kHeight)});
  const QPointF origin(1.0 - kFar, 1.0 - kFar);
  const QRect area(kFar, kFar, kWidth, kHeight);
  EXPECT_EQ(PaintedOf(far_, origin, {area}), near);
  EXPECT_EQ(PaintedOf(far_, origin, {area}, 512), near);
  EXPECT_EQ(PaintedOf(far_, origin, {area}, 17), near);  // in many pieces
}

// A spare image that could not be had paints nothing, and the next paint
// with one paints what the first left out.
TEST(PicturePaintTest, AreaWhoseBufferCannotBeHadIsNotPainted) {
  QtGlyphSource source;
  Glyphs glyphs(source);
  Surface surface{glyphs};
  surface.SetSize(INT32_MAX, 1000);
  surface.MoveTo(0, 50);
  surface.LineTo(INT32_MAX, 50);
  QImage target(2000, 600, QImage::Format_RGB32);
  target.fill(0xFF0000FFu);
  QPainter painter(&target);
  painter.translate(0, -45);
  // A clip, so that the area cannot be painted straight into the image.
  painter.setClipRect(QRect(0, 45, 2000, 600));
  const QRect area(0, 0, INT32_MAX, 1000);
  EXPECT_FALSE(PaintStraight(surface, painter, area));
  QImage none;
  PaintThrough(surface, painter, area, none);
  EXPECT_EQ(target.pixel(0, 5), 0xFF0000FFu);
  QImage spare(64, 64, QImage::Format_RGB32);
  PaintThrough(surface, painter, area, spare);
  EXPECT_EQ(target.pixel(0, 5), kBlack);
  EXPECT_EQ(target.pixel(0, 4), kWhite);
  EXPECT_EQ(target.pixel(1999, 599), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Ratios, DevicePixelsTest, testing::Values(1.0, 1.25, 1.5, 2.0),
                         [](const testing::TestParamInfo<double>& info) {
                           return "x" + std::to_string(static_cast<int>(info.param * 100));
                         });

}  // namespace
