#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/raster.h"
#include "platform/surface.h"

// The picture drawn pixel by pixel as each call comes: every pixel of the
// picture in memory, each line and text cell drawn onto them at once. What a
// Surface shows must be exactly this. Give it to Surface::SetTap.
class PixelSurface : public SurfaceTap {
 public:
  void SetSize(int64_t width, int64_t height) override;
  void SetPenColor(Color color) override { pen_ = color; }
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void SetFontBold(bool bold) override { bold_ = bold; }
  void SetFontColor(Color color) override { fontColor_ = color; }
  void TextOut(int32_t x, int32_t y, std::string_view text) override;

  int64_t Width() const { return width_; }
  int64_t Height() const { return height_; }
  Color PixelAt(int64_t x, int64_t y) const;  // 0 outside the picture

 private:
  Canvas Whole();
  const GlyphCell& Glyph(unsigned char byte);

  int64_t width_ = 0, height_ = 0;
  std::vector<Color> pixels_;
  Color pen_ = kBlack;
  int32_t penX_ = 0, penY_ = 0;
  bool bold_ = false;
  Color fontColor_ = kBlack;
  std::map<std::tuple<bool, Color, unsigned char>, GlyphCell> glyphs_;
};

// Where `surface` shows other pixels than `expected`, in words; empty when it
// shows the same. Every pixel through PixelAt and Paint, then `rectangles`
// random rectangles (corners and edges among them) through Paint.
std::string PictureDifference(const Surface& surface, const PixelSurface& expected,
                              std::mt19937& random, int rectangles = 40);

// The same for one rectangle, through Paint and PixelAt.
std::string AreaDifference(const Surface& surface, const PixelSurface& expected, int32_t left,
                           int32_t top, int32_t width, int32_t height);
