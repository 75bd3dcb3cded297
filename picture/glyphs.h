#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "picture/raster.h"

class QFont;
class Glyphs;

// The ink of every character of one weight at one number of device pixels a
// pixel, each made when first asked for. It can throw std::bad_alloc.
class GlyphFace {
 public:
  GlyphFace(Glyphs& glyphs, bool bold, double scale)
      : glyphs_(glyphs), bold_(bold), scale_(scale) {}

  bool bold() const { return bold_; }
  double scale() const { return scale_; }
  const GlyphInk& Ink(unsigned char byte) {
    if (!inks_[byte]) [[unlikely]]
      Make(byte);
    return *inks_[byte];
  }

 private:
  void Make(unsigned char byte);

  Glyphs& glyphs_;
  bool bold_;
  double scale_;
  std::array<std::unique_ptr<GlyphInk>, 256> inks_;
};

// The map font's glyphs, one cache for every colour: the text cell of each
// character of a weight, and its ink at any number of device pixels a pixel,
// which takes its colour when it is drawn. Each byte is a character of the
// Central European 8-bit code page. Needs a running QGuiApplication.
class Glyphs {
 public:
  Glyphs();
  ~Glyphs();
  Glyphs(const Glyphs&) = delete;
  Glyphs& operator=(const Glyphs&) = delete;

  // The cells of all 256 bytes of the weight, made together on first use.
  const std::array<TextCell, 256>& Cells(bool bold);
  // The widest cell's width and the font's height.
  TextCell Largest(bool bold);
  GlyphFace& Face(bool bold, double scale);

  // The byte's ink at `scale` device pixels a pixel, drawn without smoothing.
  GlyphInk RenderInk(bool bold, unsigned char byte, double scale);

 private:
  struct Weight;
  Weight& WeightOf(bool bold);

  std::unique_ptr<Weight> weights_[2];
  std::vector<std::unique_ptr<GlyphFace>> faces_;
  GlyphFace* lastFace_ = nullptr;
};

// The map's font: 8 points at 96 pixels per inch whatever the screen, so that a
// picture is the same everywhere; drawn without smoothing, as a bitmap font.
QFont TextFont(bool bold);
