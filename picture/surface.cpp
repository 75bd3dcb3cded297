#include "picture/surface.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "picture/glyphs.h"
#include "picture/raster.h"
#include "picture/record.h"
#include "system/chunks.h"
#include "system/failure.h"
#include "system/memory.h"

namespace {

// Pixels painted at a time: a tile stays in the processor's cache while it is
// filled, drawn on and copied out.
constexpr int kTilePixels = 1 << 15;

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

  Record record;
  mutable Glyphs glyphs;  // made as text and painting first need them

  // Styles registered since SetSize; those of a picture without pixels are
  // only counted, as nothing is drawn on it.
  uint32_t styles = 0;

  bool Empty() const { return width == 0 || height == 0; }

  // A line of the pen changes no pixel: white on a picture still all white,
  // or anything on a picture without pixels.
  bool PenChangesNothing() const { return (pen == kWhite && allWhite) || Empty(); }

  // No picture; the record's memory is kept for the next one, unless it is
  // to be given back.
  void Forget(bool giveBack) {
    if (giveBack)
      record.Release();
    else
      record.Clear();
    styles = 0;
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

  // What a text call must name: a style registered since SetSize, a pitch.
  void CheckText(int32_t pitch, TextStyleId style) const {
    if (style >= styles) throw std::invalid_argument("no such text style");
    if (pitch <= 0) throw std::invalid_argument("no pitch for the text's cells");
  }

  // The one text path: the cells of the bytes in the style, the i-th at
  // (x + i × pitch, y); those that can reach into the picture are kept. No
  // glyph is needed for that: a cell of the 11-pixel font is far smaller than
  // kCellReach, so whatever lies further up or to the left is out of sight.
  void Text(int64_t x, int64_t y, int32_t pitch, std::string_view bytes, uint32_t style) {
    constexpr int64_t kCellReach = 256;
    const auto count = static_cast<int64_t>(bytes.size());
    if (Empty() || count == 0 || y >= height || y + kCellReach <= 0) return;
    int64_t first = 0, final = count - 1;
    if (x < 0 || x + final * pitch >= width)
      std::tie(first, final) = StepsMeeting(x, x + kCellReach - 1, pitch, 0, width - 1, count);
    if (first > final) return;
    record.AddText(x + first * pitch, y, pitch,
                   bytes.substr(static_cast<size_t>(first), static_cast<size_t>(final - first + 1)),
                   style);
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

void Surface::RequireRoomForMapText(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  Record& record = impl_->record;
  const uint64_t needed = RecordBytesForMap(fileBytes, mapWidth, mapHeight), held = record.Bytes();
  try {
    // What the record holds already, kept from the picture before, needs no
    // room; a chunk more of each kind comes out of the reserve RequireMemory
    // leaves.
    if (needed > held + 2 * kChunkBytes) RequireMemory(needed - held);
    // The drawing takes its chunks without checking the memory again.
    record.Allow(needed > held ? needed - held : 0);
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
  const bool kept = !s.PenChangesNothing() && !(fromX == x && fromY == y) &&
                    std::max<int64_t>(fromX, x) >= 0 && std::min<int64_t>(fromX, x) < s.width &&
                    std::max<int64_t>(fromY, y) >= 0 && std::min<int64_t>(fromY, y) < s.height;
  if (!kept) return;
  s.Growing([&] { s.record.AddLine(fromX, fromY, x, y, s.pen); });
  if (s.pen != kWhite) s.allWhite = false;
}

void Surface::LinesAcross(int32_t x0, int32_t x1, int32_t y, int32_t pitch, int64_t count) {
  Impl& s = *impl_;
  if (count <= 0) return;
  if (pitch <= 0) {
    Drawing::LinesAcross(x0, x1, y, pitch, count);
    return;
  }
  s.penX = x1;
  s.penY = static_cast<int32_t>(y + (count - 1) * pitch);
  // Kept, as by LineTo, are the lines that reach into the picture and change something.
  if (s.PenChangesNothing() || x0 == x1 || std::max(x0, x1) < 0 || std::min(x0, x1) >= s.width)
    return;
  const auto [first, final] = StepsMeeting(y, y, pitch, 0, s.height - 1, count);
  if (first > final) return;
  const int64_t firstY = y + first * pitch, lines = final - first + 1;
  s.Growing([&] { s.record.AddLines(x0, firstY, x1, firstY, 0, pitch, lines, s.pen); });
  if (s.pen != kWhite) s.allWhite = false;
}

TextStyleId Surface::RegisterStyle(bool bold, const std::array<Color, 256>& colorOf) {
  Impl& s = *impl_;
  if (!s.Empty()) s.Growing([&] { s.record.AddStyle({bold, colorOf}); });
  return s.styles++;
}

void Surface::TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                          TextStyleId style) {
  Impl& s = *impl_;
  if (s.Empty()) return;
  s.CheckText(pitch, style);
  s.Growing([&] { s.Text(x, y, pitch, text, style); });
}

void Surface::TextOutRows(int32_t x, int32_t y, int32_t pitch, int32_t rowPitch,
                          std::size_t rowLength, std::string_view text, TextStyleId style) {
  Impl& s = *impl_;
  if (s.Empty() || rowLength == 0) return;
  // Rows that the picture holds whole across, below its top, go to the record
  // together; the others as TextOutEach puts them.
  const auto rows = static_cast<int64_t>(text.size() / rowLength);
  if (text.size() % rowLength != 0 || rowPitch <= 0 || x < 0 || y < 0 ||
      x + static_cast<int64_t>(rowLength - 1) * pitch >= s.width) {
    Drawing::TextOutRows(x, y, pitch, rowPitch, rowLength, text, style);
    return;
  }
  s.CheckText(pitch, style);
  const int64_t shown = StepsMeeting(y, y, rowPitch, 0, s.height - 1, rows).second + 1;
  if (shown <= 0) return;
  s.Growing([&] {
    s.record.AddRows(x, y, pitch, rowPitch, rowLength,
                     text.substr(0, static_cast<size_t>(shown) * rowLength), style);
  });
  s.allWhite = false;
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

// Where a canvas of the area [left, right) x [top, bottom) of the picture
// puts its pixels: in the device's pixels when `device` is true, the painter's
// device transform mapping the picture there; else a pixel a pixel.
struct Tiling {
  bool device;
  QTransform transform;

  // Device pixels to a pixel of the picture, across and down.
  double ScaleX() const { return device ? transform.m11() : 1; }
  double ScaleY() const { return device ? transform.m22() : 1; }

  Canvas At(Color* pixels, int64_t stride, int64_t left, int64_t top, int64_t right,
            int64_t bottom) const {
    if (!device) return PixelCanvas(pixels, stride, left, top, right, bottom);
    return DeviceCanvas(pixels, stride, left, top, right, bottom, transform.m11(), transform.dx(),
                        transform.m22(), transform.dy());
  }
};

namespace {

// The pixels of the image the painter draws on when the canvas `where` can be
// drawn straight into them, else null: an image of 32-bit pixels of its own,
// drawn on plainly (opaque, no clip but a system clip that holds the area),
// the area inside it. `where` holds the area's device pixels; `shift` is
// added to a pixel canvas's places for the image's.
Color* PaintersPixels(const QPainter& painter, const Canvas& where, QPoint shift, int64_t& stride) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto& image = *static_cast<QImage*>(device);
  const QImage::Format format = image.format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      !image.isDetached() || painter.opacity() != 1 || painter.hasClipping() ||
      (painter.compositionMode() != QPainter::CompositionMode_SourceOver &&
       painter.compositionMode() != QPainter::CompositionMode_Source))
    return nullptr;
  const int64_t x0 = where.DeviceX(where.left) + (where.identity ? shift.x() : 0);
  const int64_t y0 = where.DeviceY(where.top) + (where.identity ? shift.y() : 0);
  const int64_t x1 = where.DeviceX(where.right) + (where.identity ? shift.x() : 0);
  const int64_t y1 = where.DeviceY(where.bottom) + (where.identity ? shift.y() : 0);
  if (x0 < 0 || y0 < 0 || x1 > image.width() || y1 > image.height() || x0 >= x1 || y0 >= y1)
    return nullptr;
  const QRect area(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
  const QRegion clip = engine->systemClip();
  if (!clip.isEmpty() && !(QRegion(area) - clip).isEmpty()) return nullptr;
  stride = image.bytesPerLine() / 4;
  // Not bits(), which would copy an image shared with another: this one is its own.
  return reinterpret_cast<Color*>(const_cast<uchar*>(image.constBits())) + y0 * stride + x0;
}

}  // namespace

void Surface::Paint(QPainter& painter, const QRect& area) const {
  const Impl& s = *impl_;
  const QRect visible = area & QRect(0, 0, s.width, s.height) & PaintersReach(painter);
  if (visible.isEmpty()) return;
  const QTransform device = painter.deviceTransform();
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // On a screen with more than one device pixel to a pixel (or fewer), the
  // area is drawn at the device's own pixels: each pixel of the picture is the
  // block of device pixels the painter maps it to, and glyphs get the detail
  // of the larger font.
  const Tiling tiling{
      ratio != 1 && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0,
      device};
  // Straight into the painter's image where it allows that; a pixel a pixel,
  // only where the painter moves the picture by whole pixels.
  const bool whole = device.type() <= QTransform::TxTranslate &&
                     device.dx() == std::round(device.dx()) &&
                     device.dy() == std::round(device.dy());
  const QPoint shift(int(device.dx()), int(device.dy()));
  int64_t stride = 0;
  Color* pixels =
      tiling.device || whole
          ? PaintersPixels(painter,
                           tiling.At(nullptr, 0, visible.left(), visible.top(),
                                     int64_t{visible.right()} + 1, int64_t{visible.bottom()} + 1),
                           shift, stride)
          : nullptr;
  // A glyph made for the first time can need memory that is not there: what
  // is painted by then stays, the rest is left as it was.
  try {
    if (pixels)
      PaintInto(pixels, stride, visible, tiling);
    else
      PaintInTiles(painter, visible, tiling);
  } catch (const std::bad_alloc&) {
  }
}

namespace {

// The sides of a tile of the area: at most kTilePixels device pixels, so that
// a tile stays in the processor's cache while it is filled, drawn on and
// copied out, and an area of any size needs little memory of its own.
QSize TileSize(const QRect& visible, const Tiling& tiling) {
  const double scaleX = tiling.ScaleX(), scaleY = tiling.ScaleY();
  const int width = std::clamp(static_cast<int>(2048 / scaleX), 1, visible.width());
  const int height =
      std::clamp(static_cast<int>(kTilePixels / (width * scaleX * scaleY)), 1, visible.height());
  return {width, height};
}

// The tiles' canvases over the area, each given to `paint`.
template <class Paint>
void ForEachTile(const QRect& visible, const Tiling& tiling, Paint paint) {
  const QSize tile = TileSize(visible, tiling);
  for (int top = visible.top(); top <= visible.bottom(); top += tile.height())
    for (int left = visible.left(); left <= visible.right(); left += tile.width())
      paint(tiling.At(
          nullptr, 0, left, top,
          std::min<int64_t>(int64_t{left} + tile.width(), int64_t{visible.right()} + 1),
          std::min<int64_t>(int64_t{top} + tile.height(), int64_t{visible.bottom()} + 1)));
}

}  // namespace

// Each tile drawn where it is in the painter's image, `pixels` holding the
// area's first device pixel.
void Surface::PaintInto(Color* pixels, int64_t stride, const QRect& visible,
                        const Tiling& tiling) const {
  const Impl& s = *impl_;
  const Canvas whole = tiling.At(nullptr, stride, visible.left(), visible.top(),
                                 int64_t{visible.right()} + 1, int64_t{visible.bottom()} + 1);
  ForEachTile(visible, tiling, [&](Canvas canvas) {
    canvas.pixels =
        pixels + (canvas.originY - whole.originY) * stride + (canvas.originX - whole.originX);
    canvas.stride = stride;
    s.record.ReplayOnWhite(canvas, s.glyphs);
  });
}

// Each tile drawn in an image of its own and that drawn by the painter, its
// device pixels onto the same device pixels.
void Surface::PaintInTiles(QPainter& painter, const QRect& visible, const Tiling& tiling) const {
  const Impl& s = *impl_;
  const QSize size = TileSize(visible, tiling);
  const double scaleX = tiling.ScaleX(), scaleY = tiling.ScaleY();
  // Room for a tile's device pixels wherever it falls.
  QImage tile(
      tiling.device ? static_cast<int>(std::ceil(size.width() * scaleX)) + 1 : size.width(),
      tiling.device ? static_cast<int>(std::ceil(size.height() * scaleY)) + 1 : size.height(),
      QImage::Format_RGB32);
  if (tile.isNull()) return;
  ForEachTile(visible, tiling, [&](Canvas canvas) {
    canvas.pixels = reinterpret_cast<Color*>(tile.bits());
    canvas.stride = tile.bytesPerLine() / 4;
    const int64_t columns = canvas.TileX(canvas.right), rows = canvas.TileY(canvas.bottom);
    if (columns <= 0 || rows <= 0) return;
    tile.fill(kWhite);
    s.record.Replay(canvas, s.glyphs);
    if (!tiling.device) {
      painter.drawImage(QPoint(int(canvas.left), int(canvas.top)), tile,
                        QRect(0, 0, int(columns), int(rows)));
      return;
    }
    // The tile's rectangle taken back to the painter's coordinates.
    const QTransform& device = tiling.transform;
    const QRectF target((canvas.originX - device.dx()) / scaleX,
                        (canvas.originY - device.dy()) / scaleY, columns / scaleX, rows / scaleY);
    painter.drawImage(target, tile, QRectF(0, 0, columns, rows));
  });
}

uint64_t Surface::RecordBytes() const {
  return impl_->record.Bytes();
}

uint64_t Surface::RecordBytesForMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  return Record::BytesForMap(fileBytes, mapWidth, mapHeight);
}
