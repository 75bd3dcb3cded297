#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "picture/color.h"
#include "picture/drawing.h"
#include "picture/raster.h"

class Glyphs;

// Pixels a front end hands in to be painted: width by height 32-bit pixels,
// row y at pixels + y × stride, the first of them device pixel (left, top),
// and where the picture lies on the device.
struct PixelBuffer {
  Color* pixels;
  int64_t stride;
  int64_t width, height;
  int64_t left = 0, top = 0;
  Placement placement;
};

// A rectangle of a picture: left <= x < right, top <= y < bottom.
struct Area {
  int64_t left, top, right, bottom;
};

// A picture of width by height pixels with a pen and a font, drawn on as the
// map picture needs. Pixel (0, 0) is the top-left corner, y grows downwards;
// whatever falls outside the picture is clipped.
//
// The surface keeps what was drawn, not pixels (see Record): lines, and rows
// of text cells, their bytes as runs of equal bytes where that is smaller.
// Pixels are made only for what is asked for, by PixelAt and Paint, by
// drawing again what touches that area in the order it was drawn.
class Surface : public Drawing {
 public:
  // Text is drawn with `glyphs`, which outlive the surface.
  explicit Surface(Glyphs& glyphs);
  ~Surface() override;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  // Makes the picture width by height pixels, all white; the earlier picture
  // is gone first. Throws Failure("Out of system resources") for a side
  // beyond 32 bits; the surface then holds no picture, and the next call
  // tries again.
  void SetSize(int64_t width, int64_t height) override;
  void RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) override;
  // Forgets the picture, its styles and the pen, as a new surface has them.
  void Clear();
  bool HasPicture() const;         // false before the first SetSize and after a failure
  int32_t Width() const override;  // 0 without a picture
  int32_t Height() const override;
  bool AllWhite() const override;

  // Drawing calls. What the surface keeps of them grows with what is drawn;
  // when the memory for it cannot be had, the call throws
  // Failure("Out of system resources") and the surface holds no picture, its
  // memory given back, until the next SetSize.
  void SetPenColor(Color color) override;  // black at first
  void MoveTo(int32_t x, int32_t y) override;
  // A 1-pixel line from the pen up to (x, y), the end point itself not drawn;
  // the pen stays at (x, y).
  void LineTo(int32_t x, int32_t y) override;
  void LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) override;
  void LinesDown(int32_t x, int32_t pitch, int32_t y0, int32_t y1, int64_t count) override;

  TextStyleId RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) override;
  // Each byte is a character of the system's 8-bit code page. A
  // style not registered since SetSize, or a pitch of 0 or less, throws
  // std::invalid_argument.
  void TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                   TextStyleId style) override;
  void TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch, std::size_t rowLength,
                   std::string_view text, TextStyleId style) override;

  // 0 <= x < Width(), 0 <= y < Height(); 0 (no colour) elsewhere.
  Color PixelAt(int32_t x, int32_t y) const;
  // Paints the part `area` of the picture into the buffer: each pixel of the
  // picture onto the block of device pixels the buffer's placement gives it,
  // at one device pixel a pixel the pixels of PixelAt; at another scale the
  // glyphs get the detail of the larger font. What lies outside the picture
  // is left as it was, and so is a pixel of the picture whose block does not
  // lie wholly in the buffer. When memory for a glyph made for the first time
  // cannot be had, what is painted by then stays, the rest is left as it was.
  void Paint(const PixelBuffer& target, const Area& area) const;

  // Bytes held for what was drawn, memory kept from a larger picture before among them.
  uint64_t RecordBytes() const;
  // At most what RecordBytes() is after a map's grid and text (see
  // RequireRoomForMapText) are drawn on a surface that held nothing larger before.
  static uint64_t RecordBytesForMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
