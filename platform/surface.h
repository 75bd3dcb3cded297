#pragma once

#include <cstdint>
#include <string_view>

class QPainter;
class QRect;

// Colours as 0xAARRGGBB, the screen's 32-bit format.
using Color = uint32_t;
constexpr Color kWhite = 0xFFFFFFFF;
constexpr Color kBlack = 0xFF000000;
constexpr Color kRed = 0xFFFF0000;
constexpr Color kGreen = 0xFF008000;

// A raster picture of width by height pixels with a pen and a font, drawn on
// as the map picture needs. Pixel (0, 0) is the top-left corner, y grows
// downwards; whatever falls outside the picture is clipped.
class Surface {
 public:
  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Makes the picture width by height pixels, all white. Throws
  // Failure("Out of system resources") when it cannot be made; the surface
  // then holds no picture.
  void SetSize(int32_t width, int32_t height);
  bool HasPicture() const;  // false before the first SetSize and after a failed one
  int32_t Width() const;
  int32_t Height() const;

  void SetPenColor(Color color);
  void MoveTo(int32_t x, int32_t y);
  // A 1-pixel line from the pen up to (x, y), the end point itself not drawn;
  // the pen stays at (x, y).
  void LineTo(int32_t x, int32_t y);

  void SetFontBold(bool bold);
  void SetFontColor(Color color);
  // Fills the text's cell (its advance width by the font's height, top-left at
  // (x, y)) with white, then draws the text in the font colour. Each byte is a
  // character of the Central European 8-bit code page.
  void TextOut(int32_t x, int32_t y, std::string_view text);

  Color PixelAt(int32_t x, int32_t y) const;
  // Paints the part `area` of the picture onto the painter at the same place.
  void Paint(QPainter& painter, const QRect& area) const;

 private:
  struct Impl;
  Impl* impl_;
};
