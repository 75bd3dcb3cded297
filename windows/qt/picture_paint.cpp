#include "windows/qt/picture_paint.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

#include "picture/surface.h"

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

// The pixels of the image the painter draws on, when the area can be drawn
// straight into them as `placement` puts it there; else none.
std::optional<PixelBuffer> PaintersPixels(const QPainter& painter, const Placement& placement,
                                          const Area& area) {
  QPaintEngine* engine = painter.paintEngine();
  QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return {};
  auto& image = *static_cast<QImage*>(device);
  const QImage::Format format = image.format();
  if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
       format != QImage::Format_ARGB32_Premultiplied) ||
      !image.isDetached() || painter.opacity() != 1 || painter.hasClipping() ||
      (painter.compositionMode() != QPainter::CompositionMode_SourceOver &&
       painter.compositionMode() != QPainter::CompositionMode_Source))
    return {};
  const int64_t x0 = placement.DeviceX(area.left), y0 = placement.DeviceY(area.top);
  const int64_t x1 = placement.DeviceX(area.right), y1 = placement.DeviceY(area.bottom);
  if (x0 < 0 || y0 < 0 || x1 > image.width() || y1 > image.height() || x0 >= x1 || y0 >= y1)
    return {};
  const QRect pixels(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
  const QRegion clip = engine->systemClip();
  if (!clip.isEmpty() && !(QRegion(pixels) - clip).isEmpty()) return {};
  // Not bits(), which would copy an image shared with another: this one is its own.
  Color* bits = reinterpret_cast<Color*>(const_cast<uchar*>(image.constBits()));
  return PixelBuffer{bits,     image.bytesPerLine() / 4, image.width(), image.height(), 0, 0,
                     placement};
}

// How the painter puts the picture on its device.
struct OnPainter {
  Area area;      // what of the picture can reach the device
  bool atDevice;  // at the device's own pixels, as `placement` puts them there
  bool whole;     // else a pixel a pixel, moved by whole pixels (by `placement`)
  Placement placement;
  QTransform device;
};

std::optional<OnPainter> PictureOnPainter(const Surface& picture, const QPainter& painter,
                                          const QRect& area) {
  const QRect visible =
      area & QRect(0, 0, picture.Width(), picture.Height()) & PaintersReach(painter);
  if (visible.isEmpty()) return {};
  OnPainter on{
      {visible.left(), visible.top(), int64_t{visible.right()} + 1, int64_t{visible.bottom()} + 1},
      false,
      false,
      {},
      painter.deviceTransform()};
  const QTransform& device = on.device;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // On a screen with more than one device pixel to a pixel (or fewer), the
  // area is drawn at the device's own pixels: each pixel of the picture is the
  // block of device pixels the painter maps it to, and glyphs get the detail
  // of the larger font.
  on.atDevice =
      ratio != 1 && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0;
  on.whole = !on.atDevice && device.type() <= QTransform::TxTranslate &&
             device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
  if (on.atDevice)
    on.placement = {device.m11(), device.dx(), device.m22(), device.dy()};
  else if (on.whole)
    on.placement = {1, device.dx(), 1, device.dy()};
  return on;
}

}  // namespace

bool PaintStraight(const Surface& picture, QPainter& painter, const QRect& area) {
  const std::optional<OnPainter> on = PictureOnPainter(picture, painter, area);
  if (!on) return true;
  if (!on->atDevice && !on->whole) return false;
  const std::optional<PixelBuffer> pixels = PaintersPixels(painter, on->placement, on->area);
  if (!pixels) return false;
  picture.Paint(*pixels, on->area);
  return true;
}

void PaintThrough(const Surface& picture, QPainter& painter, const QRect& area, QImage& spare) {
  const std::optional<OnPainter> on = PictureOnPainter(picture, painter, area);
  if (!on || spare.isNull() || spare.format() != QImage::Format_RGB32) return;
  // At the device's pixels onto the same device pixels; else a pixel a pixel,
  // drawn as the painter draws any image.
  const Placement placement = on->atDevice ? on->placement : Placement{};
  const QTransform& device = on->device;
  // A piece's device pixels fit the spare image wherever the piece falls.
  const auto pieceWidth = static_cast<int64_t>((spare.width() - 1) / placement.scaleX);
  const auto pieceHeight = static_cast<int64_t>((spare.height() - 1) / placement.scaleY);
  if (pieceWidth < 1 || pieceHeight < 1) return;
  const Area& whole = on->area;
  for (int64_t top = whole.top; top < whole.bottom; top += pieceHeight)
    for (int64_t left = whole.left; left < whole.right; left += pieceWidth) {
      const Area piece{left, top, std::min(left + pieceWidth, whole.right),
                       std::min(top + pieceHeight, whole.bottom)};
      const int64_t x0 = placement.DeviceX(piece.left), y0 = placement.DeviceY(piece.top);
      const int64_t columns = placement.DeviceX(piece.right) - x0,
                    rows = placement.DeviceY(piece.bottom) - y0;
      if (columns <= 0 || rows <= 0) continue;
      picture.Paint({reinterpret_cast<Color*>(spare.bits()), spare.bytesPerLine() / 4, columns,
                     rows, x0, y0, placement},
                    piece);
      const QRectF source(0, 0, static_cast<qreal>(columns), static_cast<qreal>(rows));
      if (!on->atDevice) {
        painter.drawImage(QPointF(static_cast<qreal>(left), static_cast<qreal>(top)), spare,
                          source);
        continue;
      }
      // The piece's device pixels taken back to the painter's coordinates.
      const QRectF target((static_cast<double>(x0) - device.dx()) / device.m11(),
                          (static_cast<double>(y0) - device.dy()) / device.m22(),
                          static_cast<double>(columns) / device.m11(),
                          static_cast<double>(rows) / device.m22());
      painter.drawImage(target, spare, source);
    }
}

void PaintArea(const Surface& picture, QPainter& painter, const QRect& area, QImage& spare) {
  if (PaintStraight(picture, painter, area)) return;
  // Its sides in device pixels: pieces of a few hundred thousand pixels each.
  constexpr int kSpareSide = 512;
  if (spare.isNull()) spare = QImage(kSpareSide, kSpareSide, QImage::Format_RGB32);
  PaintThrough(picture, painter, area, spare);
}
