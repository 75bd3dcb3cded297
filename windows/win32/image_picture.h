#pragma once

#include <cstdint>
#include <memory>

#include "picture/drawing.h"

class GdiGlyphs;
class Surface;

// Pixels of the screen's 32-bit format to paint a picture into: picture pixel
// (x, y) begins at column scale × x + originX and row scale × y + originY of
// the buffer.
struct PaintTarget {
  unsigned int* pixels;
  int64_t stride, width, height;
  double scale;
  int64_t originX, originY;
};

// Image1's picture: the surface the map is drawn on, with its text in the
// system's font. Kept apart from the system's headers, whose names (MulDiv)
// the picture engine's would meet.
class ImagePicture {
 public:
  ImagePicture();
  ~ImagePicture();
  ImagePicture(const ImagePicture&) = delete;
  ImagePicture& operator=(const ImagePicture&) = delete;

  Drawing& Picture();
  bool HasPicture() const;
  int32_t Width() const;
  int32_t Height() const;
  // Paints the part of the picture that falls into the buffer; the rest of
  // the buffer is left as it is.
  void Paint(const PaintTarget& target) const;

 private:
  std::unique_ptr<GdiGlyphs> glyphs_;
  std::unique_ptr<Surface> surface_;
};
