#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The map's font as the system's GDI draws it: "MS Sans Serif" of the default
// character set, `pixelHeight` pixels high (the character height, as a
// negative font height gives it), normal or bold (700), without smoothing.
// Each byte is a character of the system's 8-bit (ANSI) code page. Kept apart
// from the picture engine's headers, whose names (MulDiv) the system's meet.
class GdiFont {
 public:
  GdiFont(bool bold, int pixelHeight);
  ~GdiFont();
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  int Height() const { return height_; }  // from the top of a cell to its bottom
  int Ascent() const { return ascent_; }  // from the top of a cell to its baseline
  // Each byte's text extent on its own: the cell a text out of it fills.
  const std::array<int32_t, 256>& CellWidths() const { return widths_; }
  // The byte in black on white, its cell's left edge at column 0 and its
  // baseline at row `baseline` of a width × height picture: one flag a
  // pixel, row by row, true where the glyph has ink.
  std::vector<bool> Ink(unsigned char byte, int baseline, int width, int height) const;

 private:
  void* dc_;    // a memory device context with the font selected
  void* font_;  // and its font
  void* before_;
  int height_ = 0;
  int ascent_ = 0;
  std::array<int32_t, 256> widths_{};
};
