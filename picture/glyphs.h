#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "picture/raster.h"

// Where the map font's glyphs come from: the front end, which has the
// system's fonts. Each byte is a character of the system's 8-bit code page.
class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // The text cell of each byte in the weight: its advance by the font's height.
  virtual std::array<TextCell, 256> Cells(bool bold) = 0;
  // The byte's ink at `scale` device pixels a pixel, for its cell (see GlyphInk).
  virtual GlyphInk Ink(bool bold, unsigned char byte, double scale) = 0;
};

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

// The map font's glyphs, one cache for every colour and every picture: the
// text cell of each character of a weight, and its ink at any number of device
// pixels a pixel, which takes its colour when it is drawn. What it keeps it
// asks of the source once.
class Glyphs {
 public:
  explicit Glyphs(GlyphSource& source) : source_(source) {}
  Glyphs(const Glyphs&) = delete;
  Glyphs& operator=(const Glyphs&) = delete;

  // The cells of all 256 bytes of the weight, asked for together on first use.
  const std::array<TextCell, 256>& Cells(bool bold);
  // The widest cell's width and the font's height.
  TextCell Largest(bool bold);
  GlyphFace& Face(bool bold, double scale);

 private:
  friend class GlyphFace;

  struct Weight {
    std::array<TextCell, 256> cells;
    TextCell largest;
  };
  const Weight& WeightOf(bool bold);

  GlyphSource& source_;
  std::optional<Weight> weights_[2];
  std::vector<std::unique_ptr<GlyphFace>> faces_;
  GlyphFace* lastFace_ = nullptr;
};
