#include "tests/support/expected_picture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// A picture as a binary PPM file, which any image viewer opens.
void SavePicture(const std::string& name, int32_t width, int32_t height,
                 const std::vector<Color>& pixels) {
  std::ofstream file(name, std::ios::binary);
  file << "P6\n" << width << " " << height << "\n255\n";
  for (const Color pixel : pixels) {
    const char rgb[] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                        static_cast<char>(pixel)};
    file.write(rgb, sizeof rgb);
  }
}

}  // namespace

ExpectedPicture::ExpectedPicture(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, {kWhite, -1}) {}

void ExpectedPicture::Set(int32_t x, int32_t y, Color color) {
  // Drawing over a text cell makes the pixel plain again, so white is no longer accepted there
  // unless it is the colour set.
  if (x >= 0 && y >= 0 && x < width_ && y < height_) At(x, y) = {color, -1};
}

void ExpectedPicture::Row(int32_t y, Color color) {
  for (int32_t x = 0; x < width_; ++x) Set(x, y, color);
}

void ExpectedPicture::Column(int32_t x, Color color) {
  for (int32_t y = 0; y < height_; ++y) Set(x, y, color);
}

void ExpectedPicture::Text(int32_t x, int32_t y, TextCell cell, Color color) {
  const int32_t w = cell.width, h = cell.height;
  const bool inside = x >= 0 && y >= 0 && x + w <= width_ && y + h <= height_;
  const auto index = static_cast<int32_t>(cells_.size());
  cells_.push_back({x, y, w, h, color, inside});
  for (int32_t cy = y; cy < y + h; ++cy)
    for (int32_t cx = x; cx < x + w; ++cx)
      if (cx >= 0 && cy >= 0 && cx < width_ && cy < height_) At(cx, cy) = {color, index};
}

testing::AssertionResult ExpectedPicture::Matches(const Surface& actual,
                                                  const std::string& name) const {
  if (actual.Width() != width_ || actual.Height() != height_)
    return testing::AssertionFailure()
           << "picture is " << actual.Width() << " x " << actual.Height() << ", expected " << width_
           << " x " << height_;
  std::ostringstream wrong;
  int64_t wrongCount = 0;
  std::vector<bool> cellInked(cells_.size(), false);
  std::vector<Color> diff(pixels_.size(), kWhite);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      const Pixel& expected = pixels_[static_cast<size_t>(y) * width_ + x];
      const Color got = actual.PixelAt(x, y);
      bool right = got == expected.color;
      if (expected.cell >= 0) {
        right = right || got == kWhite;
        if (got == expected.color) cellInked[expected.cell] = true;
      }
      diff[static_cast<size_t>(y) * width_ + x] = right ? got : 0xFFFF00FF;
      if (!right && wrongCount++ < 10)
        wrong << " (" << x << ", " << y << ") is " << std::hex << got << " not " << expected.color
              << std::dec << ";";
    }
  }
  for (size_t i = 0; i < cells_.size(); ++i) {
    if (cells_[i].inside && !cellInked[i]) {
      ++wrongCount;
      wrong << " text cell at (" << cells_[i].x << ", " << cells_[i].y << ") holds no pixel of "
            << std::hex << cells_[i].color << std::dec << ";";
    }
  }
  if (wrongCount == 0) return testing::AssertionSuccess();
  std::vector<Color> picture(pixels_.size(), kWhite);
  actual.Paint({picture.data(), width_, width_, height_, 0, 0, {}}, {0, 0, width_, height_});
  SavePicture(name + "-actual.ppm", width_, height_, picture);
  SavePicture(name + "-diff.ppm", width_, height_, diff);
  return testing::AssertionFailure() << wrongCount << " wrong:" << wrong.str() << " (see " << name
                                     << "-actual.ppm and " << name << "-diff.ppm)";
}

// A picture 2 wide and 2 high, all white but for a red top right pixel, gives "WR\nWW\n".
std::string PictureText(const Surface& surface) {
  std::string text;
  for (int32_t y = 0; y < surface.Height(); ++y) {
    for (int32_t x = 0; x < surface.Width(); ++x) {
      switch (surface.PixelAt(x, y)) {
        case kWhite:
          text += 'W';
          break;
        case kBlack:
          text += 'B';
          break;
        case kRed:
          text += 'R';
          break;
        case kGreen:
          text += 'G';
          break;
        default:
          text += '?';
      }
    }
    text += '\n';
  }
  return text;
}
