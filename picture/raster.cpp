#include "picture/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

Canvas PixelCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                   int64_t bottom) {
  Canvas canvas{pixels, stride, left, top, right, bottom};
  canvas.originX = left;
  canvas.originY = top;
  return canvas;
}

Canvas DeviceCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                    int64_t bottom, const Placement& placement) {
  Canvas canvas{pixels, stride, left, top, right, bottom};
  canvas.scaleX = placement.scaleX;
  canvas.offsetX = placement.offsetX;
  canvas.scaleY = placement.scaleY;
  canvas.offsetY = placement.offsetY;
  canvas.identity = false;
  canvas.originX = canvas.DeviceX(left);
  canvas.originY = canvas.DeviceY(top);
  return canvas;
}

// The C library's wide-character fill stores 32 bits a character, several at
// a time, where a plain loop of this program's build stores them one by one.
// Windows' wide characters have 16 bits: there the loop is the compiler's.
void Fill(Color* from, Color* to, Color color) {
  if constexpr (sizeof(wchar_t) != sizeof(Color)) {
    std::fill(from, to, color);
    return;
  }
  if (to - from < 8) {
    for (; from < to; ++from) *from = color;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(from), static_cast<wchar_t>(color),
               static_cast<size_t>(to - from));
}

void FillWhite(const Canvas& canvas) {
  const int64_t columns = canvas.TileX(canvas.right), rows = canvas.TileY(canvas.bottom);
  for (int64_t y = 0; y < rows; ++y)
    std::fill_n(canvas.pixels + y * canvas.stride, columns, kWhite);
}

namespace {

// `rows` rows of pixels out[0 .. count), `stride` apart, white where the
// rows of the mask, maskStride apart, are 0 and `color` where they are all
// ones, four at a time where they can be. The last four of a row are stored
// last, over some stored before when count is not a multiple of four: their
// values come from the mask alone, so they are the same again. A cell at one
// pixel a pixel is at most eight wide: two stores a row.
void Ink(Color* out, int64_t stride, const Color* mask, int64_t maskStride, int64_t rows,
         int64_t count, Color color) {
  using Four = Color __attribute__((vector_size(16)));
  const Color other = kWhite ^ color;
  const Four white = {kWhite, kWhite, kWhite, kWhite}, ink = {other, other, other, other};
  auto storeFour = [&](Color* to, const Color* from) {
    Four pixels;
    std::memcpy(&pixels, from, sizeof pixels);
    pixels = white ^ (ink & pixels);
    std::memcpy(to, &pixels, sizeof pixels);
  };
  if (count < 4) {
    for (int64_t y = 0; y < rows; ++y, out += stride, mask += maskStride)
      for (int64_t i = 0; i < count; ++i) out[i] = kWhite ^ (other & mask[i]);
  } else if (count <= 8) {
    for (int64_t y = 0; y < rows; ++y, out += stride, mask += maskStride) {
      storeFour(out, mask);
      storeFour(out + count - 4, mask + count - 4);
    }
  } else {
    for (int64_t y = 0; y < rows; ++y, out += stride, mask += maskStride) {
      for (int64_t i = 0; i + 4 < count; i += 4) storeFour(out + i, mask + i);
      storeFour(out + count - 4, mask + count - 4);
    }
  }
}

// The device pixels of picture pixels left <= x < right, top <= y < bottom.
void FillBlock(const Canvas& canvas, int64_t left, int64_t top, int64_t right, int64_t bottom,
               Color color) {
  const int64_t x0 = canvas.TileX(left), x1 = canvas.TileX(right);
  for (int64_t y = canvas.TileY(top); y < canvas.TileY(bottom); ++y)
    Fill(canvas.pixels + y * canvas.stride + x0, canvas.pixels + y * canvas.stride + x1, color);
}

}  // namespace

void DrawLine(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
  if (canvas.identity) {  // a pixel a pixel: each run is one row of the canvas's pixels
    // A place is made an offset into the canvas before it moves the pointer:
    // on its own, up to 2^31 pixels, it would take the pointer far outside.
    TraceLine(canvas.left, canvas.top, canvas.right, canvas.bottom, x0, y0, x1, y1,
              [&](int64_t y, int64_t xa, int64_t xb) {
                Color* row = canvas.pixels + (y - canvas.originY) * canvas.stride;
                Fill(row + (xa - canvas.originX), row + (xb + 1 - canvas.originX), color);
              });
    return;
  }
  TraceLine(
      canvas.left, canvas.top, canvas.right, canvas.bottom, x0, y0, x1, y1,
      [&](int64_t y, int64_t xa, int64_t xb) { FillBlock(canvas, xa, y, xb + 1, y + 1, color); });
}

void DrawColumns(const Canvas& canvas, int64_t x, int64_t step, int64_t count, int64_t top,
                 int64_t bottom, Color color) {
  top = std::max(top, canvas.top);
  bottom = std::min(bottom, canvas.bottom);
  if (canvas.identity) {
    Color* const column = canvas.pixels + (x - canvas.originX);
    for (int64_t y = top; y < bottom; ++y) {
      Color* row = column + (y - canvas.originY) * canvas.stride;
      for (int64_t k = 0; k < count; ++k) row[k * step] = color;
    }
    return;
  }
  // The lines' device columns worked out a group at a time, then the group
  // drawn a row of device pixels at a time.
  constexpr int64_t kGroup = 64;
  const int64_t y0 = canvas.TileY(top), y1 = canvas.TileY(bottom);
  int64_t from[kGroup], to[kGroup];
  for (int64_t first = 0; first < count; first += kGroup) {
    const int64_t lines = std::min(kGroup, count - first);
    for (int64_t j = 0; j < lines; ++j) {
      const int64_t column = x + (first + j) * step;
      from[j] = canvas.TileX(column);
      to[j] = canvas.TileX(column + 1);
    }
    for (int64_t y = y0; y < y1; ++y) {
      Color* row = canvas.pixels + y * canvas.stride;
      for (int64_t j = 0; j < lines; ++j)
        for (int64_t c = from[j]; c < to[j]; ++c) row[c] = color;
    }
  }
}

CellRows RowsOfCells(const Canvas& canvas, int64_t top, int32_t height) {
  const int64_t cellTop = std::max(top, canvas.top),
                cellBottom = std::min(top + height, canvas.bottom);
  if (cellTop >= cellBottom) return {0, 0, 0};
  return {canvas.TileY(cellTop), canvas.TileY(cellBottom), canvas.TileY(top)};
}

void DrawCell(const Canvas& canvas, TextCell cell, const GlyphInk& ink, Color color, int64_t left,
              int64_t top) {
  DrawCellIn(canvas, RowsOfCells(canvas, top, cell.height), cell, ink, color, left);
}

void DrawCellIn(const Canvas& canvas, const CellRows& rows, TextCell cell, const GlyphInk& ink,
                Color color, int64_t left) {
  const int64_t cellLeft = std::max(left, canvas.left),
                cellRight = std::min(left + cell.width, canvas.right);
  if (cellLeft >= cellRight || rows.top >= rows.bottom) return;
  // The ink stands from the device pixel where the whole cell begins, so at
  // or before the block's first; what of the block it does not reach is white.
  const int64_t inkX = canvas.TileX(left);
  const int64_t x0 = canvas.TileX(cellLeft), x1 = canvas.TileX(cellRight);
  const int64_t inkEnd = std::clamp<int64_t>(inkX + ink.width, x0, x1);
  const int64_t inkBottom = std::clamp<int64_t>(rows.inkTop + ink.height, rows.top, rows.bottom);
  Color* row = canvas.pixels + rows.top * canvas.stride;
  int64_t y = rows.top;
  if (inkEnd > x0 && inkBottom > y) {
    Ink(row + x0, canvas.stride, ink.mask.data() + (y - rows.inkTop) * ink.width + (x0 - inkX),
        ink.width, inkBottom - y, inkEnd - x0, color);
    for (; inkEnd < x1 && y < inkBottom; ++y, row += canvas.stride)
      Fill(row + inkEnd, row + x1, kWhite);
    y = inkBottom;
    row = canvas.pixels + y * canvas.stride;
  }
  for (; y < rows.bottom; ++y, row += canvas.stride) Fill(row + x0, row + x1, kWhite);
}

int32_t MulDivRounded(int32_t a, int32_t b, int32_t c) {
  const int64_t product = int64_t{a} * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int32_t>((std::llabs(product) + half) / std::llabs(c) * (negative ? -1 : 1));
}

// The product in two halves of 64 bits, from four products of 32 bits, and
// the division a bit at a time: the remainder stays below d < 2^63, so that
// doubling it never overflows.
int64_t MulAddDivIn64(int64_t a, int64_t b, int64_t c, int64_t d) {
  const auto ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  const uint64_t aLow = ua & 0xFFFFFFFF, aHigh = ua >> 32, bLow = ub & 0xFFFFFFFF, bHigh = ub >> 32;
  const uint64_t lowLow = aLow * bLow, lowHigh = aLow * bHigh, highLow = aHigh * bLow;
  const uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
  uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  uint64_t low = (middle << 32) | (lowLow & 0xFFFFFFFF);
  low += static_cast<uint64_t>(c);
  if (low < static_cast<uint64_t>(c)) ++high;
  const auto divisor = static_cast<uint64_t>(d);
  if (high >= divisor) return INT64_MAX;  // a quotient of 64 bits or more
  uint64_t remainder = high, quotient = 0;
  for (int bit = 63; bit >= 0; --bit) {
    remainder = (remainder << 1) | ((low >> bit) & 1);
    quotient <<= 1;
    if (remainder >= divisor) {
      remainder -= divisor;
      quotient |= 1;
    }
  }
  return quotient > INT64_MAX ? INT64_MAX : static_cast<int64_t>(quotient);
}
