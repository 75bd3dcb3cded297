#pragma once

#include <cstdint>
#include <vector>

#include <QFont>

#include "platform/color.h"

// A rectangle of a picture held in memory: picture pixel (x, y), for
// left <= x < right and top <= y < bottom, is pixels[(y - top) * stride + (x - left)].
// Everything drawn on it is clipped to that rectangle.
struct Canvas {
  Color* pixels;
  int64_t stride;
  int64_t left, top, right, bottom;
};

// Lights the pixels of a 1-pixel line from (x0, y0) towards (x1, y1), the end
// point itself not drawn. Only the steps inside the canvas are visited.
void DrawLine(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color);

// One character's text cell in one font and colour: white with the glyph on
// it, ready to be copied row by row.
struct GlyphCell {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Color> pixels;  // width × height, row by row
};

// The cell with its top-left corner at (left, top).
void DrawCell(const Canvas& canvas, const GlyphCell& cell, int64_t left, int64_t top);

// a × b / c rounded to the nearest whole number, halves away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The map's font: 8 points at 96 pixels per inch whatever the screen, so that a
// picture is the same everywhere; drawn without smoothing, as a bitmap font.
QFont TextFont(bool bold);

// The cell of one byte, a character of the Central European 8-bit code page.
GlyphCell RenderGlyph(unsigned char byte, bool bold, Color color);
