#include "platform/raster.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/code_page.h"

namespace {

// The steps s in [0, last] with low <= start + direction * s < high, as
// [first, final]; empty when first > final.
std::pair<int64_t, int64_t> VisibleSteps(int64_t start, int64_t direction, int64_t last,
                                         int64_t low, int64_t high) {
  if (direction > 0) return {std::max<int64_t>(0, low - start), std::min(last, high - 1 - start)};
  return {std::max<int64_t>(0, start - (high - 1)), std::min(last, start - low)};
}

Color* PixelOf(const Canvas& canvas, int64_t x, int64_t y) {
  return canvas.pixels + (y - canvas.top) * canvas.stride + (x - canvas.left);
}

// Pixels xa..xb of row y, both included, clipped to the canvas.
void Span(const Canvas& canvas, int64_t y, int64_t xa, int64_t xb, Color color) {
  xa = std::max(xa, canvas.left);
  xb = std::min(xb, canvas.right - 1);
  if (xa <= xb) std::fill(PixelOf(canvas, xa, y), PixelOf(canvas, xb, y) + 1, color);
}

}  // namespace

// Step t = 0, 1, ... along the longer axis lights the pixel nearest the true
// line on the other axis, halves rounded towards the end point.
void DrawLine(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
  const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
  const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
  if ((dx == 0 && dy == 0) || canvas.left >= canvas.right || canvas.top >= canvas.bottom) return;
  if (dx >= dy) {
    // Row offset j holds the steps t with round(t * dy / dx) == j, that is
    // t in [firstStep(j), firstStep(j + 1)).
    auto firstStep = [dx, dy](int64_t j) -> int64_t {
      if (j <= 0) return 0;
      if (dy == 0) return dx;
      const __int128 t = (static_cast<__int128>(2 * j - 1) * dx + 2 * dy - 1) / (2 * dy);
      return t < dx ? static_cast<int64_t>(t) : dx;
    };
    const auto [first, final] = VisibleSteps(y0, sy, dy, canvas.top, canvas.bottom);
    for (int64_t j = first; j <= final; ++j) {
      const int64_t t0 = firstStep(j), t1 = firstStep(j + 1);
      if (t0 >= t1) continue;
      const int64_t xa = x0 + sx * t0, xb = x0 + sx * (t1 - 1);
      Span(canvas, y0 + sy * j, std::min(xa, xb), std::max(xa, xb), color);
    }
    return;
  }
  const auto [first, final] = VisibleSteps(y0, sy, dy - 1, canvas.top, canvas.bottom);
  for (int64_t t = first; t <= final; ++t) {
    const int64_t x =
        x0 + sx * static_cast<int64_t>((static_cast<__int128>(2 * t) * dx + dy) / (2 * dy));
    if (x >= canvas.left && x < canvas.right) *PixelOf(canvas, x, y0 + sy * t) = color;
  }
}

void DrawCell(const Canvas& canvas, const GlyphCell& cell, int64_t left, int64_t top) {
  const int64_t x0 = std::max(left, canvas.left), x1 = std::min(left + cell.width, canvas.right);
  const int64_t y0 = std::max(top, canvas.top), y1 = std::min(top + cell.height, canvas.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  for (int64_t y = y0; y < y1; ++y) {
    const Color* from = cell.pixels.data() + (y - top) * cell.width + (x0 - left);
    std::memcpy(PixelOf(canvas, x0, y), from, static_cast<size_t>(x1 - x0) * sizeof(Color));
  }
}

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  const int64_t product = int64_t{a} * b;
  const int64_t half = std::llabs(c) / 2;
  const bool negative = (product < 0) != (c < 0);
  return static_cast<int32_t>((std::llabs(product) + half) / std::llabs(c) * (negative ? -1 : 1));
}

QFont TextFont(bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);  // stands in where that family is missing
  font.setPixelSize(MulDiv(8, 96, 72));
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setStyleStrategy(QFont::NoAntialias);
  font.setKerning(false);
  return font;
}

GlyphCell RenderGlyph(unsigned char byte, bool bold, Color color) {
  // One glyph straight from the font's character map, without the rules of
  // laid-out text (tab stops, soft hyphens, line breaks) that map bytes do not follow.
  const QRawFont font = QRawFont::fromFont(TextFont(bold));
  const quint32 glyph =
      font.glyphIndexesForString(QString(QChar(CentralEuropeanCharacter(byte)))).value(0);
  const int ascent = qRound(font.ascent());
  GlyphCell cell;
  cell.width =
      std::max(0, qRound(font.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x()));
  cell.height = std::max(0, ascent + qRound(font.descent()));
  cell.pixels.assign(static_cast<size_t>(cell.width) * cell.height, kWhite);
  if (cell.pixels.empty()) return cell;
  QImage image(cell.width, cell.height, QImage::Format_RGB32);
  if (image.isNull()) return cell;
  image.fill(Qt::white);
  {
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0, ascent)});
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  // Any shade a font engine still blends in becomes either the colour or white.
  for (int y = 0; y < cell.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < cell.width; ++x)
      if (qGray(row[x]) < 128) cell.pixels[static_cast<size_t>(y) * cell.width + x] = color;
  }
  return cell;
}
