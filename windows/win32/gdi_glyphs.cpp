#include "windows/win32/gdi_glyphs.h"

#include <cmath>

namespace {

// 8 points at 96 pixels per inch.
int TextPixels() {
  return MulDiv(8, 96, 72);
}

}  // namespace

GdiFont& GdiGlyphs::FontAt(bool bold, int pixelHeight) {
  std::unique_ptr<GdiFont>& font = fonts_[{bold, pixelHeight}];
  if (!font) font = std::make_unique<GdiFont>(bold, pixelHeight);
  return *font;
}

std::array<TextCell, 256> GdiGlyphs::Cells(bool bold) {
  GdiFont& font = FontAt(bold, TextPixels());
  const std::array<int32_t, 256> widths = font.CellWidths();
  std::array<TextCell, 256> cells;
  for (size_t byte = 0; byte < cells.size(); ++byte) cells[byte] = {widths[byte], font.Height()};
  return cells;
}

GlyphInk GdiGlyphs::Ink(bool bold, unsigned char byte, double scale) {
  GdiFont& cellFont = FontAt(bold, TextPixels());
  const TextCell cell{cellFont.CellWidths()[byte], cellFont.Height()};
  GlyphInk ink;
  ink.width = static_cast<int32_t>(std::ceil(cell.width * scale));
  ink.height = static_cast<int32_t>(std::ceil(cell.height * scale));
  if (ink.width <= 0 || ink.height <= 0) return {};
  // The baseline where the cell's own baseline falls at this scale.
  GdiFont& font =
      scale == 1 ? cellFont : FontAt(bold, static_cast<int>(std::lround(TextPixels() * scale)));
  const int baseline = static_cast<int>(std::lround(cellFont.Ascent() * scale));
  const std::vector<bool> drawn = font.Ink(byte, baseline, ink.width, ink.height);
  ink.mask.resize(drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) ink.mask[i] = drawn[i] ? ~Color{0} : Color{0};
  return ink;
}
