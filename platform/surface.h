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
//
// Text needs a running QGuiApplication; the other operations do not.
class Surface {
 public:
  Surface();
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Makes the picture width by height pixels, all white; the earlier picture
  // is gone first. Throws Failure("Out of system resources") when it cannot be
  // made: a side beyond 32 bits, more memory than the machine has (physical
  // memory plus swap), or a failed allocation. The surface then holds no
  // picture, and the next call tries again.
  void SetSize(int64_t width, int64_t height);
  bool HasPicture() const;  // false before the first SetSize and after a failed one
  int32_t Width() const;    // 0 without a picture
  int32_t Height() const;

  void SetPenColor(Color color);  // black at first
  void MoveTo(int32_t x, int32_t y);
  // A 1-pixel line from the pen up to (x, y), the end point itself not drawn;
  // the pen stays at (x, y).
  void LineTo(int32_t x, int32_t y);

  void SetFontBold(bool bold);     // not bold at first
  void SetFontColor(Color color);  // black at first
  // Fills the text's cell (its width by the font's height, top-left at (x, y))
  // with white, then draws the text in the font colour. Each byte is a
  // character of the Central European 8-bit code page.
  void TextOut(int32_t x, int32_t y, std::string_view text);
  int32_t TextWidth(std::string_view text) const;  // the sum of the characters' advances
  int32_t TextHeight() const;                      // the font's height

  // 0 <= x < Width(), 0 <= y < Height(); 0 (no colour) elsewhere.
  Color PixelAt(int32_t x, int32_t y) const;
  // Paints the part `area` of the picture onto the painter at the same place.
  void Paint(QPainter& painter, const QRect& area) const;

 private:
  struct Impl;
  Impl* impl_;
};
