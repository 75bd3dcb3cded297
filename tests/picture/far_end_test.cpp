// The far corner of the largest pictures, painted.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include "picture/raster.h"
#include "picture/surface.h"
#include "tests/support/synthetic_glyphs.h"

namespace {

// Pixels at the lowest addresses a process can have, below 1 GiB: where a
// pointer into them moved back by a place of the far corner (2^31 pixels, or
// 8 GiB) on its own, before it is moved forward again, runs past address 0,
// which the sanitizer build's checks of pointer arithmetic stop at.
class LowPixels {
 public:
  explicit LowPixels(size_t count) : bytes_(count * sizeof(Color)) {
    for (uintptr_t at = uintptr_t{1} << 24; at < uintptr_t{1} << 30 && !pixels_; at <<= 1) {
      void* made = mmap(reinterpret_cast<void*>(at), bytes_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
      if (made == reinterpret_cast<void*>(at))
        pixels_ = static_cast<Color*>(made);
      else if (made != MAP_FAILED)
        munmap(made, bytes_);
    }
  }
  ~LowPixels() {
    if (pixels_) munmap(pixels_, bytes_);
  }
  LowPixels(const LowPixels&) = delete;
  LowPixels& operator=(const LowPixels&) = delete;
  Color* pixels() const { return pixels_; }

 private:
  size_t bytes_;
  Color* pixels_ = nullptr;
};

TEST(FarEndPixelsTest, TheFarCornerPaintsIntoPixelsAtLowAddresses) {
  constexpr int32_t kRight = INT32_MAX, kSide = 100;
  Surface surface{TestGlyphs()};
  surface.SetSize(kRight, kSide);
  surface.MoveTo(kRight - 30, 0);  // upright
  surface.LineTo(kRight - 30, kSide);
  surface.MoveTo(kRight - kSide, 50);  // across
  surface.LineTo(kRight, 50);
  LowPixels low(kSide * kSide);
  ASSERT_NE(low.pixels(), nullptr) << "no pixels below 1 GiB";
  const Area area{kRight - kSide, 0, kRight, kSide};
  surface.Paint({low.pixels(), kSide, kSide, kSide, area.left, 0, {}}, area);
  for (int64_t y = 0; y < kSide; ++y)
    for (int64_t x = 0; x < kSide; ++x)
      ASSERT_EQ(low.pixels()[y * kSide + x],
                surface.PixelAt(static_cast<int32_t>(area.left + x), static_cast<int32_t>(y)))
          << x << ", " << y;
}

}  // namespace
