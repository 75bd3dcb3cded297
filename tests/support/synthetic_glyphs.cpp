#include "tests/support/synthetic_glyphs.h"

#include <cmath>

namespace {

constexpr int32_t kHeight = 13;

int32_t WidthOf(bool bold, unsigned char byte) {
  return 4 + (byte * 7 + (bold ? 3 : 0)) % 8;
}

}  // namespace

std::array<TextCell, 256> SyntheticGlyphSource::Cells(bool bold) {
  std::array<TextCell, 256> cells;
  for (int byte = 0; byte < 256; ++byte)
    cells[byte] = {WidthOf(bold, static_cast<unsigned char>(byte)), kHeight};
  return cells;
}

GlyphInk SyntheticGlyphSource::Ink(bool bold, unsigned char byte, double scale) {
  GlyphInk ink;
  ink.width = static_cast<int32_t>(std::ceil(WidthOf(bold, byte) * scale));
  ink.height = static_cast<int32_t>(std::ceil(kHeight * scale));
  ink.mask.assign(static_cast<size_t>(ink.width) * ink.height, 0);
  // Ink from the second device row to the last but one, a column short of
  // the cell's right edge, where the device pixel's pattern for the byte has it.
  const int period = bold ? 3 : 4;
  for (int32_t y = 1; y + 1 < ink.height; ++y)
    for (int32_t x = 0; x + 1 < ink.width; ++x)
      if ((x * 5 + y * 3 + byte) % period == 0)
        ink.mask[static_cast<size_t>(y) * ink.width + x] = ~Color{0};
  return ink;
}

Glyphs& TestGlyphs() {
  static SyntheticGlyphSource source;
  static Glyphs glyphs(source);
  return glyphs;
}
