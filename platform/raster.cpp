#include "platform/raster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

Canvas PixelCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                   int64_t bottom) {
  return {.pixels = pixels,
          .stride = stride,
          .left = left,
          .top = top,
          .right = right,
          .bottom = bottom,
          .originX = left,
          .originY = top};
}

Canvas DeviceCanvas(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
                    int64_t bottom, double scaleX, double offsetX, double scaleY, double offsetY) {
  Canvas canvas{.pixels = pixels,
                .stride = stride,
                .left = left,
                .top = top,
                .right = right,
                .bottom = bottom,
                .scaleX = scaleX,
                .offsetX = offsetX,
                .scaleY = scaleY,
                .offsetY = offsetY,
                .identity = false};
  canvas.originX = canvas.DeviceX(left);
  canvas.originY = canvas.DeviceY(top);
  return canvas;
}

namespace {

// Pixels from `from` up to `to` in one colour. The C library's wide-character
// fill stores 32 bits a character, several at a time, where a plain loop of
// this program's build stores them one by one.
void Fill(Color* from, Color* to, Color color) {
  static_assert(sizeof(wchar_t) == sizeof(Color));
  if (to - from < 8) {
    for (; from < to; ++from) *from = color;
    return;
  }
  std::wmemset(reinterpret_cast<wchar_t*>(from), static_cast<wchar_t>(color),
               static_cast<size_t>(to - from));
}

// Pixels out[0 .. count) white where the mask is 0 and `color` where it is
// all ones, four at a time where they can be.
void Ink(Color* out, const Color* mask, int64_t count, Color color) {
  using Four = Color __attribute__((vector_size(16)));
  const Color other = kWhite ^ color;
  const Four white = {kWhite, kWhite, kWhite, kWhite}, ink = {other, other, other, other};
  int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    Four pixels;
    std::memcpy(&pixels, mask + i, sizeof pixels);
    pixels = white ^ (ink & pixels);
    std::memcpy(out + i, &pixels, sizeof pixels);
  }
  for (; i < count; ++i) out[i] = kWhite ^ (other & mask[i]);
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
    TraceLine(canvas.left, canvas.top, canvas.right, canvas.bottom, x0, y0, x1, y1,
              [&](int64_t y, int64_t xa, int64_t xb) {
                Color* row = canvas.pixels + (y - canvas.originY) * canvas.stride - canvas.originX;
                Fill(row + xa, row + xb + 1, color);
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
  if (!canvas.identity) {
    for (int64_t k = 0; k < count; ++k)
      FillBlock(canvas, x + k * step, top, x + k * step + 1, bottom, color);
    return;
  }
  for (int64_t y = top; y < bottom; ++y) {
    Color* row = canvas.pixels + (y - canvas.originY) * canvas.stride - canvas.originX + x;
    for (int64_t k = 0; k < count; ++k) row[k * step] = color;
  }
}

void DrawCell(const Canvas& canvas, TextCell cell, const GlyphInk& ink, Color color, int64_t left,
              int64_t top) {
  const int64_t cellLeft = std::max(left, canvas.left),
                cellRight = std::min(left + cell.width, canvas.right);
  const int64_t cellTop = std::max(top, canvas.top),
                cellBottom = std::min(top + cell.height, canvas.bottom);
  if (cellLeft >= cellRight || cellTop >= cellBottom) return;
  // The ink stands from the device pixel where the whole cell begins, so at
  // or before the block's first; what of the block it does not reach is white.
  const int64_t inkX = canvas.TileX(left), inkY = canvas.TileY(top);
  const int64_t x0 = canvas.TileX(cellLeft), x1 = canvas.TileX(cellRight);
  const int64_t y0 = canvas.TileY(cellTop), y1 = canvas.TileY(cellBottom);
  const int64_t inkEnd = std::clamp<int64_t>(inkX + ink.width, x0, x1);
  for (int64_t y = y0; y < y1; ++y) {
    Color* row = canvas.pixels + y * canvas.stride;
    int64_t x = x0;
    if (y - inkY < ink.height) {
      Ink(row + x0, ink.mask.data() + (y - inkY) * ink.width + (x0 - inkX), inkEnd - x0, color);
      x = inkEnd;
    }
    Fill(row + x, row + x1, kWhite);
  }
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  const int64_t product = int64_t{a} * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int32_t>((std::llabs(product) + half) / std::llabs(c) * (negative ? -1 : 1));
}
