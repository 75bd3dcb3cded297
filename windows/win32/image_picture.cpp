#include "windows/win32/image_picture.h"

#include "picture/surface.h"
#include "windows/win32/gdi_glyphs.h"

ImagePicture::ImagePicture()
    : glyphs_(std::make_unique<GdiGlyphs>()), surface_(std::make_unique<Surface>(*glyphs_)) {}

ImagePicture::~ImagePicture() = default;

Drawing& ImagePicture::Picture() {
  return *surface_;
}

bool ImagePicture::HasPicture() const {
  return surface_->HasPicture();
}

int32_t ImagePicture::Width() const {
  return surface_->Width();
}

int32_t ImagePicture::Height() const {
  return surface_->Height();
}

void ImagePicture::Paint(const PaintTarget& target) const {
  surface_->Paint({target.pixels, target.stride, target.width, target.height, target.scale,
                   static_cast<double>(target.originX), target.scale,
                   static_cast<double>(target.originY)});
}
