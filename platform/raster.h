#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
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

// The pixels of a 1-pixel line from (x0, y0) towards (x1, y1), the end point
// itself not drawn, inside left <= x < right and top <= y < bottom: each run
// of them in one row goes to plot(y, xa, xb), xa <= xb both included. Only
// the steps inside are visited.
//
// Step t = 0, 1, ... along the longer axis lights the pixel nearest the true
// line on the other axis, halves rounded towards the end point.
template <class Plot>
void TraceLine(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t x0, int64_t y0,
               int64_t x1, int64_t y1, Plot plot) {
  const int64_t dx = x1 < x0 ? x0 - x1 : x1 - x0, dy = y1 < y0 ? y0 - y1 : y1 - y0;
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  if ((dx == 0 && dy == 0) || left >= right || top >= bottom) return;
  // The steps s in [0, last] with low <= start + direction * s < high, as
  // [first, final]; empty when first > final.
  auto visibleSteps = [](int64_t start, int64_t direction, int64_t last, int64_t low,
                         int64_t high) -> std::pair<int64_t, int64_t> {
    if (direction > 0) return {std::max<int64_t>(0, low - start), std::min(last, high - 1 - start)};
    return {std::max<int64_t>(0, start - (high - 1)), std::min(last, start - low)};
  };
  if (dx >= dy) {
    // Row offset j holds the steps t with round(t * dy / dx) == j, that is
    // t in [firstStep(j), firstStep(j + 1)).
    auto firstStep = [dx, dy](int64_t j) -> int64_t {
      if (j <= 0) return 0;
      if (dy == 0) return dx;
      const __int128 t = (static_cast<__int128>(2 * j - 1) * dx + 2 * dy - 1) / (2 * dy);
      return t < dx ? static_cast<int64_t>(t) : dx;
    };
    const auto [first, final] = visibleSteps(y0, sy, dy, top, bottom);
    for (int64_t j = first; j <= final; ++j) {
      const int64_t t0 = firstStep(j), t1 = firstStep(j + 1);
      if (t0 >= t1) continue;
      const int64_t xa = x0 + sx * t0, xb = x0 + sx * (t1 - 1);
      const int64_t from = std::max(std::min(xa, xb), left),
                    to = std::min(std::max(xa, xb), right - 1);
      if (from <= to) plot(y0 + sy * j, from, to);
    }
    return;
  }
  const auto [first, final] = visibleSteps(y0, sy, dy - 1, top, bottom);
  if (dx == 0) {  // upright, as most of a map's lines are: no division needed
    if (x0 < left || x0 >= right) return;
    for (int64_t t = first; t <= final; ++t) plot(y0 + sy * t, x0, x0);
    return;
  }
  for (int64_t t = first; t <= final; ++t) {
    const int64_t x =
        x0 + sx * static_cast<int64_t>((static_cast<__int128>(2 * t) * dx + dy) / (2 * dy));
    if (x >= left && x < right) plot(y0 + sy * t, x, x);
  }
}

// Lights the pixels of a 1-pixel line from (x0, y0) towards (x1, y1), the end
// point itself not drawn, as TraceLine finds them.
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

// A rectangle of a picture held at a screen's device pixels, r of them to a
// pixel of the picture (r need not be whole). Picture pixel (x, y), for
// left <= x < right and top <= y < bottom, is the block of device columns
// from X(x) to X(x + 1) rounded, halves up, where X = scaleX × x + offsetX is
// the painter's device mapping (and the same for rows): the device pixels a
// painter fills for that pixel. pixels[0] is device pixel (originX, originY), the
// first of picture pixel (left, top).
struct DeviceCanvas {
  Color* pixels;
  int64_t stride;
  int64_t left = 0, top = 0, right = 0, bottom = 0;
  double scaleX, offsetX, scaleY, offsetY;
  int64_t originX = 0, originY = 0;

  // The first device column of picture column x; DeviceX(x + 1) is past its last.
  int64_t DeviceX(int64_t x) const {
    return static_cast<int64_t>(std::floor(scaleX * static_cast<double>(x) + offsetX + 0.5));
  }
  int64_t DeviceY(int64_t y) const {
    return static_cast<int64_t>(std::floor(scaleY * static_cast<double>(y) + offsetY + 0.5));
  }
  // The same as columns and rows of pixels.
  int64_t TileX(int64_t x) const { return DeviceX(x) - originX; }
  int64_t TileY(int64_t y) const { return DeviceY(y) - originY; }
};

// Lights the device pixels of the line's pixels.
void DrawLine(const DeviceCanvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              Color color);

// A glyph drawn from the map's font at `scale` times its pixel size, for a
// text cell at device pixels: nonzero ink where the glyph has ink, the cell's
// top-left corner at ink's (0, 0).
struct GlyphInk {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> ink;  // width × height, row by row
};

// The cell with its top-left corner at picture pixel (left, top): its device
// block white, then the ink in `color`, cut at the block.
void DrawCell(const DeviceCanvas& canvas, const GlyphCell& cell, const GlyphInk& ink, Color color,
              int64_t left, int64_t top);

// a × b / c rounded to the nearest whole number, halves away from zero.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);

// The map's font: 8 points at 96 pixels per inch whatever the screen, so that a
// picture is the same everywhere; drawn without smoothing, as a bitmap font.
QFont TextFont(bool bold);

// The cell of one byte, a character of the Central European 8-bit code page.
GlyphCell RenderGlyph(unsigned char byte, bool bold, Color color);
// Its ink at `scale` times the size, for the byte's cell `cell`; drawn without
// smoothing, as the cell's glyph is.
GlyphInk RenderGlyphInk(unsigned char byte, bool bold, const GlyphCell& cell, double scale);
