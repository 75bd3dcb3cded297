#pragma once

#include <QFont>
#include <QRawFont>

#include <array>
#include <optional>

#include "picture/glyphs.h"

// The map font's glyphs as Qt draws them, for the picture's glyph cache.
// Needs a running QGuiApplication.
class QtGlyphSource : public GlyphSource {
 public:
  std::array<TextCell, 256> Cells(bool bold) override;
  // Drawn without smoothing; any shade the font engine still blends in
  // counts as ink or as none.
  GlyphInk Ink(bool bold, unsigned char byte, double scale) override;

 private:
  struct Weight {
    QRawFont font;
    int ascent = 0;  // rounded, as the cells' baseline
    std::array<quint32, 256> index{};
    std::array<TextCell, 256> cells{};
  };
  const Weight& WeightOf(bool bold);

  std::optional<Weight> weights_[2];
};

// The map's font: 8 points at 96 pixels per inch whatever the screen, so that a
// picture is the same everywhere; drawn without smoothing, as a bitmap font.
QFont TextFont(bool bold);
