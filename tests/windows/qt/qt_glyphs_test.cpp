// The map font's glyphs as Qt draws them: the font's size, cells for every
// byte, ink without shades, and the map pictures drawn with them exactly as
// pixel by pixel.
#include "windows/qt/qt_glyphs.h"

#include <gtest/gtest.h>

#include <QFontInfo>

#include <algorithm>

#include "picture/glyphs.h"
#include "tests/support/identity_maps.h"

namespace {

// Measured on the font itself rather than through the cells: a capital of the
// stand-in font (DejaVu Sans Bold) at 11 pixels has ink 8 pixels tall.
TEST(TextFontTest, IsElevenPixelsWithCapitalsEightPixelsTall) {
  const QFont font = TextFont(true);
  EXPECT_EQ(font.pixelSize(), 11);
  ASSERT_EQ(QFontInfo(font).family(), "DejaVu Sans");
  QtGlyphSource glyphs;
  for (const char capital : {'E', 'H', 'T'}) {
    const GlyphInk ink = glyphs.Ink(true, static_cast<unsigned char>(capital), 1);
    int32_t top = ink.height, bottom = -1;
    for (int32_t y = 0; y < ink.height; ++y)
      for (int32_t x = 0; x < ink.width; ++x)
        if (ink.mask[y * ink.width + x] != 0) top = std::min(top, y), bottom = y;
    EXPECT_EQ(bottom - top + 1, 8) << capital;
  }
}

// Every byte of both weights has a cell of the font's height, which fits
// below a cell line with the map's 5-pixel offset, and ink of its cell's size
// at each scale that is all ink or none.
TEST(QtGlyphSourceTest, EveryByteHasACellAndInkWithoutShades) {
  QtGlyphSource glyphs;
  for (const bool bold : {false, true}) {
    const std::array<TextCell, 256> cells = glyphs.Cells(bold);
    EXPECT_GE(cells['X'].height, 11);
    EXPECT_LE(cells['X'].height, 15);
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(testing::Message() << "byte " << byte << " bold " << bold);
      EXPECT_GT(cells[byte].width, 0);
      EXPECT_EQ(cells[byte].height, cells['X'].height);
      for (const double scale : {1.0, 1.5, 2.0}) {
        const GlyphInk ink = glyphs.Ink(bold, static_cast<unsigned char>(byte), scale);
        EXPECT_EQ(ink.width, static_cast<int32_t>(std::ceil(cells[byte].width * scale)));
        EXPECT_EQ(ink.height, static_cast<int32_t>(std::ceil(cells[byte].height * scale)));
        EXPECT_TRUE(std::all_of(ink.mask.begin(), ink.mask.end(),
                                [](Color c) { return c == 0 || c == ~Color{0}; }));
      }
    }
  }
}

TEST(QtGlyphSourceTest, EveryMapLooksAsDrawnPixelByPixel) {
  QtGlyphSource source;
  Glyphs glyphs(source);
  EXPECT_EQ(MapsUnlikeTheirPixelByPixelPictures(glyphs), "");
}

}  // namespace
