#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "picture/color.h"

// A style of text registered on a picture: a weight and the colour of each byte.
using TextStyleId = uint32_t;

// What a picture is drawn on: the calls the map picture makes, and nothing
// else. Surface keeps what is drawn on it; a test can hand in a drawing of its
// own that passes every call to a surface and to a picture made pixel by pixel.
class Drawing {
 public:
  virtual ~Drawing() = default;

  virtual void SetSize(int64_t width, int64_t height) = 0;
  // Before a map's text is drawn: the text to come is that of a map file of
  // `fileBytes` bytes and of mapWidth by mapHeight cells, as the map's
  // drawing puts it: a cell a character, the lines (no more than mapHeight)
  // running on through rows of mapWidth + 1 cells, those below the picture
  // left out. Memory kept from a larger picture before beyond what that text
  // can need is given back. The memory for the text is checked as it is
  // drawn: a call for which it is not there throws
  // Failure("Out of system resources"), and the picture is then gone.
  virtual void RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) = 0;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
  // True while nothing but white has been drawn since SetSize, which makes the
  // picture all white: a white line then changes no pixel.
  virtual bool AllWhite() const = 0;

  virtual void SetPenColor(Color color) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  // MoveTo(x0, y + k × pitch) and LineTo(x1, y + k × pitch) for k = 0 ..
  // count − 1: lines across, one under another, in one call. Every y must
  // fit 32 bits.
  virtual void LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
      const auto rowY = static_cast<int32_t>(y + k * pitch);
      MoveTo(x0, rowY);
      LineTo(x1, rowY);
    }
  }
  // MoveTo(x + k × pitch, y0) and LineTo(x + k × pitch, y1) for k = 0 ..
  // count − 1: upright lines side by side, in one call. Every x must fit 32
  // bits.
  virtual void LinesDown(int32_t x, int32_t pitch, int32_t y0, int32_t y1, int64_t count) {
    for (int64_t k = 0; k < count; ++k) {
      const auto columnX = static_cast<int32_t>(x + k * pitch);
      MoveTo(columnX, y0);
      LineTo(columnX, y1);
    }
  }

  // The style's values are copied: the id names them, whatever becomes of
  // `colorOf`, until the next SetSize.
  virtual TextStyleId RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) = 0;
  // Each byte of the text in its own cell, the i-th with its top-left corner
  // at (x + i × pitch, y), pitch > 0, in the style's weight and in its colour
  // for the byte: the cell, the glyph's advance by the font's height, filled
  // white and the glyph drawn on it. Every position must fit 32 bits.
  virtual void TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                           TextStyleId style) = 0;
  // TextOutEach of each `rowLength` bytes of `text` in turn, the k-th at
  // (x, y + k × rowPitch): rows of a map one under another in one call.
  // Every y must fit 32 bits.
  virtual void TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch,
                           std::size_t rowLength, std::string_view text, TextStyleId style) {
    for (std::size_t at = 0, k = 0; rowLength > 0 && at < text.size(); at += rowLength, ++k)
      TextOutEach(x, static_cast<int32_t>(y + static_cast<int64_t>(k) * rowPitch), pitch,
                  text.substr(at, rowLength), style);
  }
};
