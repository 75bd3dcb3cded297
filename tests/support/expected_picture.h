#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/raster.h"
#include "picture/surface.h"

// What a test expects of a picture, pixel by pixel: a colour, or a text cell,
// whose pixels may be white or the text's colour, with at least one pixel of
// that colour where the cell lies wholly inside the picture. Glyph shapes
// depend on the font; the cell and the colour do not.
class ExpectedPicture {
 public:
  ExpectedPicture(int32_t width, int32_t height);  // all white

  void Set(int32_t x, int32_t y, Color color);  // ignored outside the picture
  void Row(int32_t y, Color color);
  void Column(int32_t x, Color color);
  // A character's text cell, top-left at (x, y), in `color`.
  void Text(int32_t x, int32_t y, TextCell cell, Color color);

  // On a mismatch writes <name>-actual.ppm and <name>-diff.ppm (wrong pixels
  // magenta) into the working folder.
  testing::AssertionResult Matches(const Surface& actual, const std::string& name) const;

 private:
  struct Pixel {
    Color color;
    int32_t cell;  // index into cells_, or -1 for a plain colour
  };
  struct Cell {
    int32_t x, y, width, height;
    Color color;
    bool inside;
  };
  Pixel& At(int32_t x, int32_t y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  int32_t width_, height_;
  std::vector<Pixel> pixels_;
  std::vector<Cell> cells_;
};

// The surface's pixels as a string of one letter each, rows ended by '\n':
// W white, B black, R red, G green, ? anything else.
std::string PictureText(const Surface& surface);
