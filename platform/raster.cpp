#include "platform/raster.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/code_page.h"

namespace {

Color* PixelOf(const Canvas& canvas, int64_t x, int64_t y) {
  return canvas.pixels + (y - canvas.top) * canvas.stride + (x - canvas.left);
}

}  // namespace

void DrawLine(const Canvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
  TraceLine(canvas.left, canvas.top, canvas.right, canvas.bottom, x0, y0, x1, y1,
            [&](int64_t y, int64_t xa, int64_t xb) {
              std::fill(PixelOf(canvas, xa, y), PixelOf(canvas, xb, y) + 1, color);
            });
}

namespace {

void FillDeviceBlock(const DeviceCanvas& canvas, int64_t left, int64_t top, int64_t right,
                     int64_t bottom, Color color) {
  const int64_t x0 = canvas.TileX(left), x1 = canvas.TileX(right);
  for (int64_t y = canvas.TileY(top); y < canvas.TileY(bottom); ++y)
    std::fill(canvas.pixels + y * canvas.stride + x0, canvas.pixels + y * canvas.stride + x1,
              color);
}

}  // namespace

void DrawLine(const DeviceCanvas& canvas, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
              Color color) {
  TraceLine(canvas.left, canvas.top, canvas.right, canvas.bottom, x0, y0, x1, y1,
            [&](int64_t y, int64_t xa, int64_t xb) {
              FillDeviceBlock(canvas, xa, y, xb + 1, y + 1, color);
            });
}

void DrawCell(const DeviceCanvas& canvas, const GlyphCell& cell, const GlyphInk& ink, Color color,
              int64_t left, int64_t top) {
  const int64_t cellLeft = std::max(left, canvas.left),
                cellRight = std::min(left + cell.width, canvas.right);
  const int64_t cellTop = std::max(top, canvas.top),
                cellBottom = std::min(top + cell.height, canvas.bottom);
  if (cellLeft >= cellRight || cellTop >= cellBottom) return;
  FillDeviceBlock(canvas, cellLeft, cellTop, cellRight, cellBottom, kWhite);
  // The ink stands from the device pixel where the whole cell begins and is
  // cut at the cell's block, as far as that is inside the canvas.
  const int64_t inkX = canvas.TileX(left), inkY = canvas.TileY(top);
  const int64_t x0 = canvas.TileX(cellLeft), x1 = canvas.TileX(cellRight);
  const int64_t y0 = canvas.TileY(cellTop), y1 = canvas.TileY(cellBottom);
  for (int64_t y = std::max(y0, inkY); y < std::min(y1, inkY + ink.height); ++y) {
    const uint8_t* inkRow = ink.ink.data() + (y - inkY) * ink.width;
    Color* row = canvas.pixels + y * canvas.stride;
    for (int64_t x = std::max(x0, inkX); x < std::min(x1, inkX + ink.width); ++x)
      if (inkRow[x - inkX]) row[x] = color;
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

namespace {

struct RawGlyph {
  QRawFont font;
  quint32 index;
};

RawGlyph GlyphOf(unsigned char byte, bool bold) {
  // One glyph straight from the font's character map, without the rules of
  // laid-out text (tab stops, soft hyphens, line breaks) that map bytes do not follow.
  QRawFont font = QRawFont::fromFont(TextFont(bold));
  const quint32 index =
      font.glyphIndexesForString(QString(QChar(CentralEuropeanCharacter(byte)))).value(0);
  return {font, index};
}

// The glyph in black on white, its baseline `ascent` below the top; a null
// image when there is no memory for it.
QImage DrawGlyph(const RawGlyph& glyph, int width, int height, qreal ascent) {
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QGlyphRun run;
  run.setRawFont(glyph.font);
  run.setGlyphIndexes({glyph.index});
  run.setPositions({QPointF(0, ascent)});
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
  }
  return image;
}

// Any shade a font engine still blends in counts as ink or as none.
bool IsInk(QRgb pixel) {
  return qGray(pixel) < 128;
}

}  // namespace

GlyphCell RenderGlyph(unsigned char byte, bool bold, Color color) {
  const RawGlyph glyph = GlyphOf(byte, bold);
  const int ascent = qRound(glyph.font.ascent());
  GlyphCell cell;
  cell.width = std::max(
      0, qRound(glyph.font.advancesForGlyphIndexes(QList<quint32>{glyph.index}).value(0).x()));
  cell.height = std::max(0, ascent + qRound(glyph.font.descent()));
  cell.pixels.assign(static_cast<size_t>(cell.width) * cell.height, kWhite);
  if (cell.pixels.empty()) return cell;
  const QImage image = DrawGlyph(glyph, cell.width, cell.height, ascent);
  if (image.isNull()) return cell;
  for (int y = 0; y < cell.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < cell.width; ++x)
      if (IsInk(row[x])) cell.pixels[static_cast<size_t>(y) * cell.width + x] = color;
  }
  return cell;
}

GlyphInk RenderGlyphInk(unsigned char byte, bool bold, const GlyphCell& cell, double scale) {
  RawGlyph glyph = GlyphOf(byte, bold);
  const qreal ascent = glyph.font.ascent();
  glyph.font.setPixelSize(glyph.font.pixelSize() * scale);
  GlyphInk ink;
  ink.width = static_cast<int32_t>(std::ceil(cell.width * scale));
  ink.height = static_cast<int32_t>(std::ceil(cell.height * scale));
  if (ink.width <= 0 || ink.height <= 0) return {};
  // The baseline where the cell's own baseline falls at this scale.
  const QImage image = DrawGlyph(glyph, ink.width, ink.height, qRound(ascent) * scale);
  if (image.isNull()) return {};
  ink.ink.assign(static_cast<size_t>(ink.width) * ink.height, 0);
  for (int y = 0; y < ink.height; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < ink.width; ++x)
      ink.ink[static_cast<size_t>(y) * ink.width + x] = IsInk(row[x]);
  }
  return ink;
}
