#include "windows/qt/qt_glyphs.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <new>

#include "picture/raster.h"
#include "system/code_page.h"

const QtGlyphSource::Weight& QtGlyphSource::WeightOf(bool bold) {
  std::optional<Weight>& weight = weights_[bold];
  if (weight) [[likely]]
    return *weight;
  Weight made;
  made.font = QRawFont::fromFont(TextFont(bold));
  made.ascent = qRound(made.font.ascent());
  const int height = std::max(0, made.ascent + qRound(made.font.descent()));
  // Each glyph straight from the font's character map, without the rules of
  // laid-out text (tab stops, soft hyphens, line breaks) that map bytes do not follow.
  QList<quint32> indexes;
  for (int byte = 0; byte < 256; ++byte) {
    const QString character(QChar(CodePageCharacter(static_cast<unsigned char>(byte))));
    made.index[byte] = made.font.glyphIndexesForString(character).value(0);
    indexes.push_back(made.index[byte]);
  }
  const QList<QPointF> advances = made.font.advancesForGlyphIndexes(indexes);
  for (int byte = 0; byte < 256; ++byte)
    made.cells[byte] = {std::max(0, qRound(advances.value(byte).x())), height};
  weight = std::move(made);
  return *weight;
}

std::array<TextCell, 256> QtGlyphSource::Cells(bool bold) {
  return WeightOf(bold).cells;
}

namespace {

bool IsInk(QRgb pixel) {
  return qGray(pixel) < 128;
}

}  // namespace

GlyphInk QtGlyphSource::Ink(bool bold, unsigned char byte, double scale) {
  const Weight& weight = WeightOf(bold);
  const TextCell cell = weight.cells[byte];
  GlyphInk ink;
  ink.width = static_cast<int32_t>(std::ceil(cell.width * scale));
  ink.height = static_cast<int32_t>(std::ceil(cell.height * scale));
  if (ink.width <= 0 || ink.height <= 0) return {};
  QRawFont font = weight.font;
  if (scale != 1) font.setPixelSize(font.pixelSize() * scale);
  // In black on white, the baseline where the cell's own baseline falls at this scale.
  QImage image(ink.width, ink.height, QImage::Format_RGB32);
  if (image.isNull()) throw std::bad_alloc();
  image.fill(Qt::white);
  QGlyphRun run;
  run.setRawFont(font);
  run.setGlyphIndexes({weight.index[byte]});
  run.setPositions({QPointF(0, weight.ascent * scale)});
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  ink.mask.assign(static_cast<size_t>(ink.width) * ink.height, 0);
  for (int y = 0; y < ink.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < ink.width; ++x)
      if (IsInk(row[x])) ink.mask[static_cast<size_t>(y) * ink.width + x] = ~Color{0};
  }
  return ink;
}

QFont TextFont(bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);  // stands in where that family is missing
  font.setPixelSize(MulDivRounded(8, 96, 72));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setKerning(false);
  return font;
}
