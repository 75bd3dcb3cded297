#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The windows' and the map's font as the system's GDI draws it, of the
// default character set, normal or bold (700), `characterHeight` pixels high
// (the height a negative font height asks for), without smoothing. Each byte
// is a character of the system's 8-bit (ANSI) code page.
//
// The font is "MS Sans Serif", a font of fixed sizes, where the system has it
// at that height; else "Tahoma", the system's font that followed it, of the
// same measures at 8 points, where the system has that. A Windows set for
// more dots per inch than 96 (and wine) has no "MS Sans Serif" at 11 pixels.
std::wstring FontFace(bool bold, int characterHeight);

class GdiFont {
 public:
  GdiFont(bool bold, int characterHeight, const std::wstring& face);
  ~GdiFont();
  GdiFont(const GdiFont&) = delete;
  GdiFont& operator=(const GdiFont&) = delete;

  HFONT Handle() const { return font_; }
  const std::wstring& Face() const { return face_; }  // as the system gave it
  int Height() const { return height_; }              // from the top of a cell to its bottom
  int Ascent() const { return ascent_; }              // from the top of a cell to its baseline
  int CharacterHeight() const { return height_ - internalLeading_; }
  // Each byte's text extent on its own: the cell a text out of it fills.
  const std::array<int32_t, 256>& CellWidths() const { return widths_; }
  // The byte in black on white, its cell's left edge at column 0 and its
  // baseline at row `baseline` of a width × height picture: one flag a
  // pixel, row by row, true where the glyph has ink. Throws std::bad_alloc
  // when the picture cannot be had.
  std::vector<bool> Ink(unsigned char byte, int baseline, int width, int height) const;

 private:
  HDC dc_;  // a memory device context with the font selected
  HFONT font_;
  HGDIOBJ before_;
  std::wstring face_;
  int height_ = 0;
  int ascent_ = 0;
  int internalLeading_ = 0;
  std::array<int32_t, 256> widths_{};
};
