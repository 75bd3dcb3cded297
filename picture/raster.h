#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "picture/color.h"

// The device pixel where a picture's pixel x begins when a device has `scale`
// of its pixels to a picture's pixel and the picture begins at `offset`:
// scale × x + offset, rounded halves up.
inline int64_t DevicePixel(double scale, double offset, int64_t x) {
  return static_cast<int64_t>(std::floor(scale * static_cast<double>(x) + offset + 0.5));
}

// Where a picture lies on a device's pixels: picture column x covers device
// columns DeviceX(x) up to DeviceX(x + 1), and the same for rows.
struct Placement {
  double scaleX = 1, offsetX = 0, scaleY = 1, offsetY = 0;

  int64_t DeviceX(int64_t x) const { return DevicePixel(scaleX, offsetX, x); }
  int64_t DeviceY(int64_t y) const { return DevicePixel(scaleY, offsetY, y); }
  // One device pixel a pixel, moved by whole pixels.
  bool Identity() const {
    return scaleX == 1 && scaleY == 1 && offsetX == std::floor(offsetX) &&
           offsetY == std::floor(offsetY);
  }
};

// A rectangle of a picture held in memory at a device's pixels, r of them to
// a pixel of the picture (r need not be whole; 1 is a pixel a pixel). Picture
// pixel (x, y), for left <= x < right and top <= y < bottom, is the block of
// device columns from X(x) to X(x + 1), X = scaleX × x + offsetX rounded
// halves up (and the same for rows): the device pixels a painter fills for
// that pixel. pixels[0] is device pixel (originX, originY), the first of
// picture pixel (left, top). Everything drawn on it is clipped to the rectangle.
struct Canvas {
  Color* pixels;
  int64_t stride;
  int64_t left, top, right, bottom;
  double scaleX = 1, offsetX = 0, scaleY = 1, offsetY = 0;
  int64_t originX = 0, originY = 0;
  bool identity = true;  // one device pixel a pixel, at the same place

  // The first device column of picture column x; DeviceX(x + 1) is past its last.
  int64_t DeviceX(int64_t x) const { return identity ? x : DevicePixel(scaleX, offsetX, x); }
  int64_t DeviceY(int64_t y) const { return identity ? y : DevicePixel(scaleY, offsetY, y); }
  // The same as columns and rows of pixels.
  int64_t TileX(int64_t x) const { return DeviceX(x) - originX; }
  int64_t TileY(int64_t y) const { return DeviceY(y) - originY; }
};

// A canvas at one pixel a pixel over the picture's rectangle.
Canvas PixelCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                   int64_t bottom);
// A canvas at a device's pixels as the placement puts the picture there.
Canvas DeviceCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                    int64_t bottom, const Placement& placement);

// a / b rounded down, for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) {
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The k in [0, count) for which [low, high] moved by k × step meets
// [from, to], as [first, final]; empty when first > final.
inline std::pair<int64_t, int64_t> StepsMeeting(int64_t low, int64_t high, int64_t step,
                                                int64_t from, int64_t to, int64_t count) {
  auto ceilDiv = [](int64_t a, int64_t b) { return -FloorDiv(-a, b); };  // b > 0
  int64_t first = 0, final = count - 1;
  if (step == 0) {
    if (high < from || low > to) return {0, -1};
  } else if (step > 0) {
    first = std::max(first, ceilDiv(from - high, step));
    final = std::min(final, FloorDiv(to - low, step));
  } else {
    first = std::max(first, ceilDiv(low - to, -step));
    final = std::min(final, FloorDiv(high - from, -step));
  }
  return {first, final};
}

// (a × b + c) / d rounded down, for a, b, c >= 0 and d > 0, exact however
// large a × b is; INT64_MAX where the quotient is larger. Worked out in 128
// bits: the compiler's where it has them, else MulAddDivIn64.
int64_t MulAddDivIn64(int64_t a, int64_t b, int64_t c, int64_t d);
inline int64_t MulAddDiv(int64_t a, int64_t b, int64_t c, int64_t d) {
#ifdef __SIZEOF_INT128__
  const unsigned __int128 q = (static_cast<unsigned __int128>(a) * b + c) / d;
  return q > INT64_MAX ? INT64_MAX : static_cast<int64_t>(q);
#else
  return MulAddDivIn64(a, b, c, d);
#endif
}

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
      const int64_t t = MulAddDiv(2 * j - 1, dx, 2 * dy - 1, 2 * dy);
      return t < dx ? t : dx;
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
    const int64_t x = x0 + sx * MulAddDiv(2 * t, dx, dy, 2 * dy);
    if (x >= left && x < right) plot(y0 + sy * t, x, x);
  }
}

// Pixels from `from` up to `to` in one colour.
void Fill(Color* from, Color* to, Color color);
// The canvas's device pixels made white.
void FillWhite(const Canvas& canvas);

// Lights the device pixels of the pixels of a 1-pixel line from (x0, y0)
// towards (x1, y1), the end point itself not drawn, as TraceLine finds them.
void DrawLine(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color);

// The same for `count` upright lines at once, line k at column x + k × step
// lighting rows top .. bottom − 1, all of them inside the canvas's columns:
// a run of a map's cell lines, drawn a row at a time.
void DrawColumns(const Canvas& canvas, int64_t x, int64_t step, int64_t count, int64_t top,
                 int64_t bottom, Color color);

// A character's text cell at one pixel a pixel: its advance by the font's height.
struct TextCell {
  int32_t width = 0;
  int32_t height = 0;
};

// A glyph at some number of device pixels a pixel, for its text cell: the
// cell's top-left corner at the mask's (0, 0), each device pixel all ones
// where the glyph has ink and 0 where it has none.
struct GlyphInk {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Color> mask;  // width × height, row by row
};

// The text cell `cell` with its top-left corner at picture pixel (left, top):
// its device block white, the ink on it in `color`, cut at the block.
void DrawCell(const Canvas& canvas, TextCell cell, const GlyphInk& ink, Color color, int64_t left,
              int64_t top);

// The canvas's rows of device pixels [top, bottom) that cells `height` high
// with their top at picture row `cellTop` cover (none when top >= bottom),
// and inkTop, the row where the cells' ink stands, perhaps above the canvas.
struct CellRows {
  int64_t top, bottom, inkTop;
};
CellRows RowsOfCells(const Canvas& canvas, int64_t cellTop, int32_t height);
// The same as DrawCell, for a cell in those rows: the cells of a row of text
// share their rows, worked out once.
void DrawCellIn(const Canvas& canvas, const CellRows& rows, TextCell cell, const GlyphInk& ink,
                Color color, int64_t left);

// a × b / c rounded to the nearest whole number, halves away from zero.
int32_t MulDivRounded(int32_t a, int32_t b, int32_t c);
