#pragma once

#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "picture/glyphs.h"
#include "windows/win32/gdi_font.h"

// The map font's glyphs for the picture engine, drawn by GDI: the cells of the
// 8-point font at 96 pixels per inch, 11 pixels high, whatever the screen, so
// that a picture is the same everywhere; and its ink at the screen's own
// pixels, from the same font at that many times the height where the system
// has it at a height that fits the cell there, else the ink at one pixel a
// pixel, each pixel of it a block of the screen's.
class GdiGlyphs : public GlyphSource {
 public:
  std::array<TextCell, 256> Cells(bool bold) override;
  GlyphInk Ink(bool bold, unsigned char byte, double scale) override;

 private:
  const GdiFont& CellFont(bool bold);
  // The font for the ink at `scale`, none where the system has none that fits.
  const GdiFont* ScaledFont(bool bold, double scale, int cellHeight);
  static GlyphInk Mask(const GdiFont& font, unsigned char byte, int baseline, int width,
                       int height);

  std::unique_ptr<GdiFont> cellFonts_[2];
  std::map<std::pair<bool, double>, std::unique_ptr<GdiFont>> scaledFonts_;
};
