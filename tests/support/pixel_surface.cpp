#include "tests/support/pixel_surface.h"

#include <algorithm>
#include <sstream>

void PixelSurface::SetSize(int64_t width, int64_t height) {
  // Emptied first, so a negative or too large size leaves a surface of 0 x 0 rather than the old
  // picture.
  width_ = height_ = 0;
  pixels_.clear();
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) return;
  width_ = static_cast<int32_t>(width);
  height_ = static_cast<int32_t>(height);
  // Both sides fit in 31 bits by now, so the 64-bit product cannot overflow.
  pixels_.assign(static_cast<size_t>(width * height), kWhite);
}

// True for an empty surface too, as there is no pixel to object.
bool PixelSurface::AllWhite() const {
  return std::all_of(pixels_.begin(), pixels_.end(), [](Color c) { return c == kWhite; });
}

void PixelSurface::MoveTo(int32_t x, int32_t y) {
  penX_ = x;
  penY_ = y;
}

Canvas PixelSurface::Whole() {
  // The canvas points into pixels_, so it is built anew for each call; one kept across SetSize
  // could point at freed memory.
  return PixelCanvas(pixels_.data(), width_, 0, 0, width_, height_);
}

void PixelSurface::LineTo(int32_t x, int32_t y) {
  DrawLine(Whole(), penX_, penY_, x, y, pen_);
  // The pen moves to the end of the line, so the next LineTo carries on from there.
  penX_ = x;
  penY_ = y;
}

TextStyleId PixelSurface::RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) {
  styles_.push_back({bold, colorOf});
  return static_cast<TextStyleId>(styles_.size() - 1);
}

void PixelSurface::TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                               TextStyleId style) {
  if (width_ == 0 || height_ == 0) return;
  const Style& s = styles_.at(style);
  const std::array<TextCell, 256>& cells = glyphs_.Cells(s.bold);
  GlyphFace& face = glyphs_.Face(s.bold, 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    DrawCell(Whole(), cells[byte], face.Ink(byte), s.colorOf[byte],
             x + static_cast<int64_t>(i) * pitch, y);
  }
}

void TeeDrawing::SetSize(int64_t width, int64_t height) {
  pixels_.SetSize(width, height);
  surface_.SetSize(width, height);
}

void TeeDrawing::RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  surface_.RequireRoomForMapText(fileBytes, mapWidth, mapHeight);
}

void TeeDrawing::SetPenColor(Color color) {
  surface_.SetPenColor(color);
  pixels_.SetPenColor(color);
}

void TeeDrawing::MoveTo(int32_t x, int32_t y) {
  surface_.MoveTo(x, y);
  pixels_.MoveTo(x, y);
}

void TeeDrawing::LineTo(int32_t x, int32_t y) {
  surface_.LineTo(x, y);
  pixels_.LineTo(x, y);
}

void TeeDrawing::LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) {
  surface_.LinesAcross(x0, x1, y, pitch, count);
  pixels_.LinesAcross(x0, x1, y, pitch, count);
}

void TeeDrawing::LinesDown(int32_t x, int32_t pitch, int32_t y0, int32_t y1, int64_t count) {
  surface_.LinesDown(x, pitch, y0, y1, count);
  pixels_.LinesDown(x, pitch, y0, y1, count);
}

TextStyleId TeeDrawing::RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) {
  styles_.push_back({surface_.RegisterStyle(bold, colorOf), pixels_.RegisterStyle(bold, colorOf)});
  return static_cast<TextStyleId>(styles_.size() - 1);
}

void TeeDrawing::TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                             TextStyleId style) {
  surface_.TextOutEach(x, y, pitch, text, styles_.at(style).surface);
  pixels_.TextOutEach(x, y, pitch, text, styles_.at(style).pixels);
}

void TeeDrawing::TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch,
                             std::size_t rowLength, std::string_view text, TextStyleId style) {
  surface_.TextOutRows(x, y, pitch, rowPitch, rowLength, text, styles_.at(style).surface);
  pixels_.TextOutRows(x, y, pitch, rowPitch, rowLength, text, styles_.at(style).pixels);
}

Color PixelSurface::PixelAt(int64_t x, int64_t y) const {
  // Outside the picture the answer is 0, not an error. Inside, pixels lie row by row, so (3, 2) in
  // a picture 10 wide is element 23.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y * width_ + x)];
}

namespace {

constexpr Color kUnpainted = 0xFF123456;

std::string Mismatch(const char* how, int64_t x, int64_t y, Color got, Color want) {
  std::ostringstream text;
  text << how << " at (" << x << ", " << y << "): " << std::hex << got << " instead of " << want;
  return text.str();
}

}  // namespace

std::string AreaDifference(const Surface& surface, const PixelSurface& expected, int32_t left,
                           int32_t top, int32_t width, int32_t height) {
  if (surface.Width() != expected.Width() || surface.Height() != expected.Height())
    return "size " + std::to_string(surface.Width()) + " x " + std::to_string(surface.Height()) +
           " instead of " + std::to_string(expected.Width()) + " x " +
           std::to_string(expected.Height());
  // The target is one pixel larger on every side, to show what Paint must leave alone.
  const int64_t columns = int64_t{width} + 2, rows = int64_t{height} + 2;
  std::vector<Color> target(static_cast<size_t>(columns * rows), kUnpainted);
  surface.Paint({target.data(), columns, columns, rows, int64_t{left} - 1, int64_t{top} - 1, {}},
                {left, top, int64_t{left} + width, int64_t{top} + height});
  for (int64_t y = top - 1; y <= int64_t{top} + height; ++y)
    for (int64_t x = left - 1; x <= int64_t{left} + width; ++x) {
      const bool inside = x >= left && x < int64_t{left} + width && y >= top &&
                          y < int64_t{top} + height && x >= 0 && y >= 0 && x < expected.Width() &&
                          y < expected.Height();
      const Color want = inside ? expected.PixelAt(x, y) : kUnpainted;
      const Color got = target[static_cast<size_t>((y - top + 1) * columns + (x - left + 1))];
      if (got != want) return Mismatch("Paint", x, y, got, want);
      if (inside && surface.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)) != want)
        return Mismatch("PixelAt", x, y,
                        surface.PixelAt(static_cast<int32_t>(x), static_cast<int32_t>(y)), want);
    }
  return {};
}

// The caller's generator is advanced, so the same seed and sizes give the same rectangles again.
std::string PictureDifference(const Surface& surface, const PixelSurface& expected,
                              std::mt19937& random, int rectangles) {
  const int32_t w = surface.Width(), h = surface.Height();
  // The whole picture, through Paint and PixelAt.
  if (std::string whole = AreaDifference(surface, expected, 0, 0, std::max(w, 1), std::max(h, 1));
      !whole.empty())
    return whole;
  // Both ends are included, and low must not exceed high; the std::max calls below keep that true
  // for an empty picture.
  auto pick = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  for (int i = 0; i < rectangles; ++i) {
    int32_t left, top;
    // From 1 to 90 pixels a side, less in a smaller picture.
    const int32_t width = pick(1, std::max(1, std::min(w, 90))),
                  height = pick(1, std::max(1, std::min(h, 90)));
    // Of every four rectangles one goes to a corner, one to a side edge and two anywhere.
    switch (i % 4) {
      case 0:  // a corner, or beyond it
        // For a picture 100 wide and a rectangle of 20, left is -5 to 0 or 80 to 85, so it touches
        // the edge or sticks out by up to 5.
        left = pick(0, 1) ? -pick(0, 5) : std::max(0, w - width + pick(0, 5));
        top = pick(0, 1) ? -pick(0, 5) : std::max(0, h - height + pick(0, 5));
        break;
      case 1:  // an edge
        // In the same case left is -3 to 3 or 77 to 83, so the rectangle ends just short of the
        // edge, on it or past it.
        left = pick(0, 1) ? pick(-3, 3) : w - width + pick(-3, 3);
        top = pick(-5, std::max(0, h));
        break;
      default:
        // May equal w, which puts the rectangle wholly outside, where Paint must leave every pixel
        // alone.
        left = pick(-10, std::max(0, w));
        top = pick(-10, std::max(0, h));
    }
    if (std::string area = AreaDifference(surface, expected, left, top, width, height);
        !area.empty())
      return area + " in the rectangle " + std::to_string(left) + ", " + std::to_string(top) +
             ", " + std::to_string(width) + " x " + std::to_string(height);
  }
  return {};
}
