#pragma once

#include <map>
#include <memory>
#include <utility>

#include "picture/glyphs.h"
#include "windows/win32/gdi_font.h"

// The map font's glyphs for the picture engine, drawn by GDI: the cells of the
// 8-point font at 96 pixels per inch whatever the screen, so that a picture
// is the same everywhere, and its ink at the screen's own pixels, from the
// font at that many times the height.
class GdiGlyphs : public GlyphSource {
 public:
  std::array<TextCell, 256> Cells(bool bold) override;
  GlyphInk Ink(bool bold, unsigned char byte, double scale) override;

 private:
  GdiFont& FontAt(bool bold, int pixelHeight);

  std::map<std::pair<bool, int>, std::unique_ptr<GdiFont>> fonts_;
};
