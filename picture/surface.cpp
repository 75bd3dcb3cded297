#include "picture/surface.h"

#include <algorithm>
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

// Device pixels painted at a time.
constexpr int64_t kTilePixels = 1 << 15;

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

  explicit Impl(Glyphs& glyphs) : glyphs(glyphs) {}

  Record record;
  Glyphs& glyphs;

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

  // Of `count` lines from `from` to `to` along one axis of the picture
  // (`length` long), the k-th at `at` + k × pitch on the other (`breadth`
  // long), those kept, as by LineTo: the lines k, first <= k <= final, that
  // reach into the picture and change something.
  std::pair<int64_t, int64_t> LinesKept(int32_t from, int32_t to, int32_t length, int32_t at,
                                        int32_t pitch, int64_t count, int32_t breadth) const {
    if (PenChangesNothing() || from == to || std::max(from, to) < 0 || std::min(from, to) >= length)
      return {0, -1};
    return StepsMeeting(at, at, pitch, 0, breadth - 1, count);
  }

  void KeepLines(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t stepX, int64_t stepY,
                 int64_t count) {
    Growing([&] { record.AddLines(x0, y0, x1, y1, stepX, stepY, count, pen); });
    if (pen != kWhite) allWhite = false;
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

Surface::Surface(Glyphs& glyphs) : impl_(std::make_unique<Impl>(glyphs)) {}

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
  // What the record kept from a larger picture before goes back first, and
  // counts as free. The record checks the memory for the text as it grows.
  // Where it holds no memory for cells yet (a first picture, or one after a
  // failure or after maps of less than a block of cells), the reserve the
  // program keeps for itself must be free all the same, even for a map small
  // enough to need none.
  Record& record = impl_->record;
  record.ExpectMap(fileBytes, mapWidth, mapHeight);
  try {
    if (!record.HoldsCells()) RequireMemory(0);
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
  const auto [first, final] = s.LinesKept(x0, x1, s.width, y, pitch, count, s.height);
  const int64_t firstY = y + first * pitch;
  if (first <= final) s.KeepLines(x0, firstY, x1, firstY, 0, pitch, final - first + 1);
}

void Surface::LinesDown(int32_t x, int32_t pitch, int32_t y0, int32_t y1, int64_t count) {
  Impl& s = *impl_;
  if (count <= 0) return;
  if (pitch <= 0) {
    Drawing::LinesDown(x, pitch, y0, y1, count);
    return;
  }
  s.penX = static_cast<int32_t>(x + (count - 1) * pitch);
  s.penY = y1;
  const auto [first, final] = s.LinesKept(y0, y1, s.height, x, pitch, count, s.width);
  const int64_t firstX = x + first * pitch;
  if (first <= final) s.KeepLines(firstX, y0, firstX, y1, pitch, 0, final - first + 1);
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

// The first x of [from, to] with at(x) >= bound, to when there is none; `at`
// grows with x, and `near` is about where it reaches the bound.
template <class At>
int64_t FirstReaching(int64_t from, int64_t to, int64_t near, int64_t bound, At at) {
  int64_t x = std::clamp(near, from, to);
  while (x > from && at(x - 1) >= bound) --x;
  while (x < to && at(x) < bound) ++x;
  return x;
}

// The pixels [first, end) of [from, to) whose device pixels, from at(x) up to
// at(x + 1), lie in [low, high): at(x) = scale × x + offset, rounded.
std::pair<int64_t, int64_t> InsideDevice(int64_t from, int64_t to, int64_t low, int64_t high,
                                         double scale, double offset) {
  if (from >= to) return {from, from};
  auto at = [&](int64_t x) { return DevicePixel(scale, offset, x); };
  auto near = [&](int64_t device) {
    return static_cast<int64_t>(std::clamp((device - offset) / scale, -0x1p62, 0x1p62));
  };
  const int64_t first = FirstReaching(from, to, near(low), low, at);
  // The first x whose block would begin beyond the device: blocks end before it.
  const int64_t beyond = FirstReaching(first, to, near(high + 1), high + 1, at);
  const int64_t end = at(beyond) > high ? beyond - 1 : beyond;
  return {first, std::max(first, end)};
}

}  // namespace

void Surface::Paint(const PixelBuffer& target, const Area& area) const {
  const Impl& s = *impl_;
  const Placement& at = target.placement;
  if (!target.pixels || !(at.scaleX > 0) || !(at.scaleY > 0)) return;
  const auto [left, right] =
      InsideDevice(std::max<int64_t>(area.left, 0), std::min<int64_t>(area.right, s.width),
                   target.left, target.left + target.width, at.scaleX, at.offsetX);
  const auto [top, bottom] =
      InsideDevice(std::max<int64_t>(area.top, 0), std::min<int64_t>(area.bottom, s.height),
                   target.top, target.top + target.height, at.scaleY, at.offsetY);
  if (left >= right || top >= bottom) return;
  // Tiles of at most kTilePixels device pixels, so that a tile stays in the
  // processor's cache while it is filled white and drawn on.
  const bool identity = at.Identity();
  const double scaleX = identity ? 1 : at.scaleX, scaleY = identity ? 1 : at.scaleY;
  const int64_t tileWidth =
      std::clamp<int64_t>(static_cast<int64_t>(2048 / scaleX), 1, right - left);
  const int64_t tileHeight = std::clamp<int64_t>(
      static_cast<int64_t>(kTilePixels / (static_cast<double>(tileWidth) * scaleX * scaleY)), 1,
      bottom - top);
  try {
    for (int64_t y = top; y < bottom; y += tileHeight)
      for (int64_t x = left; x < right; x += tileWidth) {
        const int64_t tileRight = std::min(x + tileWidth, right),
                      tileBottom = std::min(y + tileHeight, bottom);
        Canvas canvas = identity
                            ? PixelCanvas(nullptr, target.stride, x, y, tileRight, tileBottom)
                            : DeviceCanvas(nullptr, target.stride, x, y, tileRight, tileBottom, at);
        canvas.pixels = target.pixels + (at.DeviceY(y) - target.top) * target.stride +
                        (at.DeviceX(x) - target.left);
        s.record.ReplayOnWhite(canvas, s.glyphs);
      }
  } catch (const std::bad_alloc&) {
  }
}

uint64_t Surface::RecordBytes() const {
  return impl_->record.Bytes();
}

uint64_t Surface::RecordBytesForMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  return Record::BytesForMap(fileBytes, mapWidth, mapHeight);
}
