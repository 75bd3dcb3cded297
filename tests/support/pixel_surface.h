#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "picture/drawing.h"
#include "picture/glyphs.h"
#include "picture/raster.h"
#include "picture/surface.h"

// The picture drawn pixel by pixel as each call comes: every pixel of the
// picture in memory, each line and text cell drawn onto them at once. What a
// Surface shows must be exactly this. The glyphs are the caller's, so that
// many pictures can share them.
class PixelSurface : public Drawing {
 public:
  explicit PixelSurface(Glyphs& glyphs) : glyphs_(glyphs) {}

  void SetSize(int64_t width, int64_t height) override;
  void RequireRoomForMapText(uint64_t, int32_t, int32_t) override {}
  int32_t Width() const override { return width_; }
  int32_t Height() const override { return height_; }
  bool AllWhite() const override;
  void SetPenColor(Color color) override { pen_ = color; }
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  TextStyleId RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) override;
  void TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                   TextStyleId style) override;

  Color PixelAt(int64_t x, int64_t y) const;  // 0 outside the picture

 private:
  struct Style {
    bool bold;
    std::array<Color, 256> colorOf;
  };
  Canvas Whole();

  Glyphs& glyphs_;
  int32_t width_ = 0, height_ = 0;
  std::vector<Color> pixels_;
  Color pen_ = kBlack;
  int32_t penX_ = 0, penY_ = 0;
  std::vector<Style> styles_;  // by their ids, kept for good
};

// Passes every drawing call to a surface and then to a picture drawn pixel
// by pixel, for tests that compare the two. A call the surface fails is not
// passed on.
class TeeDrawing : public Drawing {
 public:
  TeeDrawing(Surface& surface, PixelSurface& pixels) : surface_(surface), pixels_(pixels) {}

  void SetSize(int64_t width, int64_t height) override;
  void RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) override;
  int32_t Width() const override { return surface_.Width(); }
  int32_t Height() const override { return surface_.Height(); }
  bool AllWhite() const override { return surface_.AllWhite(); }
  void SetPenColor(Color color) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) override;
  void LinesDown(int32_t x, int32_t pitch, int32_t y0, int32_t y1, int64_t count) override;
  // An id of the tee's own, which names the style in both.
  TextStyleId RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) override;
  void TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                   TextStyleId style) override;
  void TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch, std::size_t rowLength,
                   std::string_view text, TextStyleId style) override;

 private:
  struct Ids {
    TextStyleId surface, pixels;
  };
  Surface& surface_;
  PixelSurface& pixels_;
  std::vector<Ids> styles_;
};

// Where `surface` shows other pixels than `expected`, in words; empty when it
// shows the same. Every pixel through PixelAt and Paint, then `rectangles`
// random rectangles (corners and edges among them) through Paint.
std::string PictureDifference(const Surface& surface, const PixelSurface& expected,
                              std::mt19937& random, int rectangles = 40);

// The same for one rectangle, through Paint and PixelAt.
std::string AreaDifference(const Surface& surface, const PixelSurface& expected, int32_t left,
                           int32_t top, int32_t width, int32_t height);
