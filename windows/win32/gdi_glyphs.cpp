#include "windows/win32/gdi_glyphs.h"

#include <cmath>

#include "picture/raster.h"

namespace {

// 8 points at 96 pixels per inch.
int TextPixels() {
  return MulDivRounded(8, 96, 72);
}

}  // namespace

const GdiFont& GdiGlyphs::CellFont(bool bold) {
  std::unique_ptr<GdiFont>& font = cellFonts_[bold];
  if (!font) font = std::make_unique<GdiFont>(bold, TextPixels(), FontFace(bold, TextPixels()));
  return *font;
}

std::array<TextCell, 256> GdiGlyphs::Cells(bool bold) {
  const GdiFont& font = CellFont(bold);
  std::array<TextCell, 256> cells;
  for (size_t byte = 0; byte < cells.size(); ++byte)
    cells[byte] = {font.CellWidths()[byte], font.Height()};
  return cells;
}

// The cell font's face at `scale` times its height, rounded, or a pixel less:
// the first whose cells are as high as a cell's device rows there, or a row
// less. A font of fixed sizes often has none.
const GdiFont* GdiGlyphs::ScaledFont(bool bold, double scale, int cellHeight) {
  const auto [found, added] = scaledFonts_.try_emplace({bold, scale});
  if (!added) return found->second.get();
  const GdiFont& cellFont = CellFont(bold);
  const int rows = static_cast<int>(std::ceil(cellHeight * scale));
  const int height = static_cast<int>(std::lround(cellFont.CharacterHeight() * scale));
  for (const int tried : {height, height - 1}) {
    auto font = std::make_unique<GdiFont>(bold, tried, cellFont.Face());
    if (font->Face() == cellFont.Face() && font->Height() >= rows - 1 && font->Height() <= rows) {
      found->second = std::move(font);
      break;
    }
  }
  return found->second.get();
}

GlyphInk GdiGlyphs::Mask(const GdiFont& font, unsigned char byte, int baseline, int width,
                         int height) {
  const std::vector<bool> drawn = font.Ink(byte, baseline, width, height);
  GlyphInk ink{width, height, std::vector<Color>(drawn.size())};
  for (size_t i = 0; i < drawn.size(); ++i) ink.mask[i] = drawn[i] ? ~Color{0} : Color{0};
  return ink;
}

GlyphInk GdiGlyphs::Ink(bool bold, unsigned char byte, double scale) {
  const GdiFont& cellFont = CellFont(bold);
  const TextCell cell{cellFont.CellWidths()[byte], cellFont.Height()};
  if (cell.width <= 0 || cell.height <= 0) return {};
  const GlyphInk single = Mask(cellFont, byte, cellFont.Ascent(), cell.width, cell.height);
  if (scale == 1) return single;
  const auto width = static_cast<int32_t>(std::ceil(cell.width * scale));
  const auto height = static_cast<int32_t>(std::ceil(cell.height * scale));
  // The baseline where the cell's own baseline falls at this scale.
  if (const GdiFont* font = ScaledFont(bold, scale, cell.height))
    return Mask(*font, byte, static_cast<int>(std::lround(cellFont.Ascent() * scale)), width,
                height);
  GlyphInk blocks{width, height, std::vector<Color>(static_cast<size_t>(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const auto from =
          static_cast<int32_t>(y / scale) * cell.width + static_cast<int32_t>(x / scale);
      blocks.mask[static_cast<size_t>(y) * width + x] = single.mask[static_cast<size_t>(from)];
    }
  return blocks;
}
