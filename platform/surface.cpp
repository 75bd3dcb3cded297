#include "platform/surface.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <utility>

#include "platform/failure.h"
#include "platform/glyphs.h"
#include "platform/memory.h"
#include "platform/raster.h"
#include "platform/record.h"

namespace {

// Pixels painted at a time: a tile stays in the processor's cache while it is
// filled, drawn on and copied out.
constexpr int kTilePixels = 1 << 17;

[[noreturn]] void FailOutOfResources() {
  throw Failure(0, "Out of system resources");
}

}  // namespace

struct Surface::Impl {
  int32_t width = 0;
  int32_t height = 0;
  bool hasPicture = false;
  bool allWhite = true;  // nothing but white drawn since SetSize
  Color pen = kBlack;
  int32_t penX = 0;
  int32_t penY = 0;
  bool bold = false;
  Color fontColor = kBlack;

  Record record;
  mutable Glyphs glyphs;  // made as text and painting first need them

  // The record's styles lately used: TextOutEach's table for its bold, the
  // last text's style, and those of one colour for every byte.
  const std::array<Color, 256>* eachTable = nullptr;
  bool eachBold = false;
  uint32_t eachStyle = 0;
  bool hasLastStyle = false;
  uint32_t lastStyle = 0;
  std::map<std::pair<bool, Color>, uint32_t> oneColorStyles;

  bool Empty() const { return width == 0 || height == 0; }

  // No picture; the record's memory is kept for the next one, unless it is
  // to be given back.
  void Forget(bool giveBack) {
    if (giveBack)
      record.Release();
    else
      record.Clear();
    eachTable = nullptr;
    hasLastStyle = false;
    oneColorStyles.clear();
    width = height = 0;
    hasPicture = false;
    allWhite = true;
  }

  // Runs a drawing call that adds to the record; when memory for it cannot be
  // had, the picture is gone and the failure thrown.
  template <class Draw>
  void Growing(Draw draw) {
    try {
      draw();
    } catch (const Failure&) {
      Forget(true);
      throw;
    } catch (const std::bad_alloc&) {
      Forget(true);
      FailOutOfResources();
    }
  }

  uint32_t EachStyle(const std::array<Color, 256>& colorOf) {
    if (eachTable != &colorOf || eachBold != bold) {
      eachStyle = record.AddStyle({bold, colorOf});
      eachTable = &colorOf;
      eachBold = bold;
    }
    return eachStyle;
  }

  // The style of a byte in the font: the last text's, or TextOutEach's, when
  // it gives the byte that colour, so that a row's cells stay together.
  uint32_t StyleOf(unsigned char byte) {
    auto gives = [&](uint32_t style) {
      const TextStyle& s = record.Style(style);
      return s.bold == bold && s.colorOf[byte] == fontColor;
    };
    if (hasLastStyle && gives(lastStyle)) return lastStyle;
    if (eachTable && gives(eachStyle)) return eachStyle;
    auto [it, made] = oneColorStyles.try_emplace({bold, fontColor}, 0);
    if (made) {
      TextStyle style{bold, {}};
      style.colorOf.fill(fontColor);
      it->second = record.AddStyle(style);
    }
    return it->second;
  }

  // The one text path: the cells of the bytes in the style, the i-th at
  // (x + i × pitch, y); those that reach into the picture are kept.
  void Text(int64_t x, int64_t y, int32_t pitch, std::string_view bytes, uint32_t style) {
    const TextCell largest = glyphs.Largest(record.Style(style).bold);
    if (Empty() || bytes.empty() || y >= height || y + largest.height <= 0) return;
    const auto [first, final] = StepsMeeting(x, x + largest.width - 1, pitch, 0, width - 1,
                                             static_cast<int64_t>(bytes.size()));
    if (first > final) return;
    record.AddText(x + first * pitch, y, pitch,
                   bytes.substr(static_cast<size_t>(first), static_cast<size_t>(final - first + 1)),
                   style, largest);
    lastStyle = style;
    hasLastStyle = true;
    allWhite = false;
  }
};

Surface::Surface() : impl_(std::make_unique<Impl>()) {}

Surface::~Surface() = default;

void Surface::SetSize(int64_t width, int64_t height) {
  Impl& s = *impl_;
  const bool fits = width >= 0 && height >= 0 && width <= INT32_MAX && height <= INT32_MAX;
  // A picture without pixels keeps nothing: what memory there is goes back.
  s.Forget(!fits || width == 0 || height == 0);
  if (!fits) FailOutOfResources();
  s.width = static_cast<int32_t>(width);
  s.height = static_cast<int32_t>(height);
  s.hasPicture = true;
}

void Surface::RequireRoomForText(uint64_t characters, uint64_t runs) {
  try {
    RequireMemory(RecordBytesFor(characters, runs));
  } catch (const Failure&) {
    impl_->Forget(true);
    throw;
  }
}

void Surface::Clear() {
  Impl& s = *impl_;
  s.Forget(true);
  s.pen = kBlack;
  s.penX = s.penY = 0;
  s.bold = false;
  s.fontColor = kBlack;
}

bool Surface::HasPicture() const {
  return impl_->hasPicture;
}
int32_t Surface::Width() const {
  return impl_->width;
}
int32_t Surface::Height() const {
  return impl_->height;
}

bool Surface::AllWhite() const {
  return impl_->allWhite;
}

void Surface::SetPenColor(Color color) {
  impl_->pen = color;
}

void Surface::MoveTo(int32_t x, int32_t y) {
  impl_->penX = x;
  impl_->penY = y;
}

void Surface::LineTo(int32_t x, int32_t y) {
  Impl& s = *impl_;
  const int64_t fromX = std::exchange(s.penX, x), fromY = std::exchange(s.penY, y);
  // Kept are only lines that reach into the picture and change something.
  const bool kept = !(s.pen == kWhite && s.allWhite) && !s.Empty() && !(fromX == x && fromY == y) &&
                    std::max<int64_t>(fromX, x) >= 0 && std::min<int64_t>(fromX, x) < s.width &&
                    std::max<int64_t>(fromY, y) >= 0 && std::min<int64_t>(fromY, y) < s.height;
  if (!kept) return;
  s.Growing([&] { s.record.AddLine(fromX, fromY, x, y, s.pen); });
  if (s.pen != kWhite) s.allWhite = false;
}

void Surface::SetFontBold(bool bold) {
  impl_->bold = bold;
}

void Surface::SetFontColor(Color color) {
  impl_->fontColor = color;
}

void Surface::TextOut(int32_t x, int32_t y, std::string_view text) {
  Impl& s = *impl_;
  if (s.Empty()) return;
  s.Growing([&] {
    const std::array<TextCell, 256>& cells = s.glyphs.Cells(s.bold);
    int64_t left = x;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      s.Text(left, y, 0, text.substr(i, 1), s.StyleOf(byte));
      left += cells[byte].width;
    }
  });
}

void Surface::TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                          const std::array<Color, 256>& colorOf) {
  Impl& s = *impl_;
  if (s.Empty()) return;
  s.Growing([&] {
    const uint32_t style = s.EachStyle(colorOf);
    if (pitch > 0) {
      s.Text(x, y, pitch, text, style);
      return;
    }
    for (size_t i = 0; i < text.size(); ++i)
      s.Text(x + static_cast<int64_t>(i) * pitch, y, 0, text.substr(i, 1), style);
  });
}

int32_t Surface::TextWidth(std::string_view text) const {
  const std::array<TextCell, 256>& cells = impl_->glyphs.Cells(impl_->bold);
  int64_t width = 0;
  for (char c : text) width += cells[static_cast<unsigned char>(c)].width;
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

int32_t Surface::TextHeight() const {
  return impl_->glyphs.Largest(impl_->bold).height;
}

Color Surface::PixelAt(int32_t x, int32_t y) const {
  const Impl& s = *impl_;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  Color pixel = kWhite;
  s.record.Replay(PixelCanvas(&pixel, 1, x, y, int64_t{x} + 1, int64_t{y} + 1), s.glyphs);
  return pixel;
}

namespace {

// The part of the picture's plane that can reach the painter's device: what
// lies outside it would be drawn for nothing. The device is measured in the
// pixels the device transform ends in, those of what the paint engine draws
// on. (The painter's viewport is in those pixels for an image, but in a
// widget's own, before its device pixel ratio, while a widget's painter
// transform has that ratio in it too.)
QRect PaintersReach(const QPainter& painter) {
  const QPaintDevice* pixels =
      painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
  if (!pixels) return {};
  QRectF reach =
      painter.deviceTransform().inverted().mapRect(QRectF(0, 0, pixels->width(), pixels->height()));
  if (painter.hasClipping()) reach &= painter.clipBoundingRect();
  auto clamp = [](double v) { return std::clamp(v, 0.0, double{INT32_MAX}); };
  const double left = clamp(std::floor(reach.left())), top = clamp(std::floor(reach.top()));
  const double right = clamp(std::ceil(reach.right())), bottom = clamp(std::ceil(reach.bottom()));
  if (reach.isEmpty() || right <= left || bottom <= top) return {};
  return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

}  // namespace

void Surface::Paint(QPainter& painter, const QRect& area) const {
  const Impl& s = *impl_;
  const QRect visible = area & QRect(0, 0, s.width, s.height) & PaintersReach(painter);
  if (visible.isEmpty()) return;
  const QTransform device = painter.deviceTransform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // A glyph made for the first time can need memory that is not there: what
  // is painted by then stays, the rest is left as it was.
  try {
    if (ratio != 1 && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0)
      PaintAtDevicePixels(painter, visible, device);
    else
      PaintAtPixels(painter, visible);
  } catch (const std::bad_alloc&) {
  }
}

// In tiles of at most kTilePixels, so that an area of any size needs little
// memory of its own.
void Surface::PaintAtPixels(QPainter& painter, const QRect& visible) const {
  const Impl& s = *impl_;
  const int tileWidth = std::min(visible.width(), 2048);
  const int tileHeight = std::min(visible.height(), std::max(1, kTilePixels / tileWidth));
  QImage tile(tileWidth, tileHeight, QImage::Format_RGB32);
  if (tile.isNull()) return;
  for (int top = visible.top(); top <= visible.bottom(); top += tileHeight) {
    const int rows = std::min(tileHeight, visible.bottom() + 1 - top);
    for (int left = visible.left(); left <= visible.right(); left += tileWidth) {
      const int columns = std::min(tileWidth, visible.right() + 1 - left);
      tile.fill(kWhite);
      s.record.Replay(PixelCanvas(reinterpret_cast<Color*>(tile.bits()), tile.bytesPerLine() / 4,
                                  left, top, int64_t{left} + columns, int64_t{top} + rows),
                      s.glyphs);
      painter.drawImage(QPoint(left, top), tile, QRect(0, 0, columns, rows));
    }
  }
}

// On a screen with more than one device pixel to a pixel (or fewer), the area
// is drawn at the device's own pixels: each pixel of the picture is the block
// of device pixels the painter maps it to, and glyphs get the detail of the
// larger font. Tiles stay within kTilePixels device pixels.
void Surface::PaintAtDevicePixels(QPainter& painter, const QRect& visible,
                                  const QTransform& device) const {
  const Impl& s = *impl_;
  const double scaleX = device.m11(), scaleY = device.m22();
  const int tileWidth = std::clamp(static_cast<int>(2048 / scaleX), 1, visible.width());
  const int tileHeight = std::clamp(static_cast<int>(kTilePixels / (tileWidth * scaleX * scaleY)),
                                    1, visible.height());
  // Room for a tile's device pixels wherever it falls.
  QImage tile(static_cast<int>(std::ceil(tileWidth * scaleX)) + 1,
              static_cast<int>(std::ceil(tileHeight * scaleY)) + 1, QImage::Format_RGB32);
  if (tile.isNull()) return;
  for (int top = visible.top(); top <= visible.bottom(); top += tileHeight) {
    for (int left = visible.left(); left <= visible.right(); left += tileWidth) {
      const Canvas canvas =
          DeviceCanvas(reinterpret_cast<Color*>(tile.bits()), tile.bytesPerLine() / 4, left, top,
                       std::min<int64_t>(int64_t{left} + tileWidth, int64_t{visible.right()} + 1),
                       std::min<int64_t>(int64_t{top} + tileHeight, int64_t{visible.bottom()} + 1),
                       scaleX, device.dx(), scaleY, device.dy());
      const int64_t columns = canvas.DeviceX(canvas.right) - canvas.originX;
      const int64_t rows = canvas.DeviceY(canvas.bottom) - canvas.originY;
      if (columns <= 0 || rows <= 0) continue;
      tile.fill(kWhite);
      s.record.Replay(canvas, s.glyphs);
      // The tile's device pixels onto the same device pixels: its rectangle
      // taken back to the painter's coordinates.
      const QRectF target((canvas.originX - device.dx()) / scaleX,
                          (canvas.originY - device.dy()) / scaleY, columns / scaleX, rows / scaleY);
      painter.drawImage(target, tile, QRectF(0, 0, columns, rows));
    }
  }
}

uint64_t Surface::RecordBytes() const {
  return impl_->record.Bytes();
}

uint64_t Surface::RecordBytesFor(uint64_t characters, uint64_t runs) {
  return Record::BytesFor(characters, runs);
}
