#pragma once

#include <array>

#include "picture/glyphs.h"

// Glyphs made up from the bytes alone, the same on every machine, so that
// the picture's tests need no fonts and no window system. A cell is 4 to 11
// pixels wide by 13 high, as the map font's are; its ink is a pattern of the
// device pixels, so that a glyph at two device pixels a pixel is not the glyph
// at one blown up, and every cell has some.
class SyntheticGlyphSource : public GlyphSource {
 public:
  std::array<TextCell, 256> Cells(bool bold) override;
  GlyphInk Ink(bool bold, unsigned char byte, double scale) override;
};

// One cache over a SyntheticGlyphSource for all of a test program.
Glyphs& TestGlyphs();
