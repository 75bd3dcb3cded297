#include "platform/surface.h"

#include <sys/mman.h>
#include <sys/sysinfo.h>

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QRect>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "platform/code_page.h"
#include "platform/failure.h"

namespace {

// Each pixel holds the complement of its colour, so that white is 0 and the
// zero pages of a fresh mapping are a white picture already: making a surface
// writes nothing, and pages that are only ever white cost nothing.
using Stored = uint32_t;
constexpr Stored ToStored(Color color) {
  return ~color;
}
constexpr Color ToColor(Stored stored) {
  return ~stored;
}

[[noreturn]] void FailOutOfResources() {
  throw Failure(0, "Out of system resources");
}

// Physical memory plus swap, in bytes. Linux promises more than that and kills
// the program when it touches the pages, so no picture may need more.
uint64_t MemoryOfMachine() {
  struct sysinfo info;
  if (::sysinfo(&info) != 0) return UINT64_MAX;
  uint64_t units, bytes;
  if (__builtin_add_overflow(info.totalram, info.totalswap, &units) ||
      __builtin_mul_overflow(units, info.mem_unit, &bytes))
    return UINT64_MAX;
  return bytes;
}

// The steps s in [0, last] with 0 <= start + direction * s < limit, as [first, final];
// empty when first > final.
std::pair<int64_t, int64_t> VisibleSteps(int64_t start, int64_t direction, int64_t last,
                                         int64_t limit) {
  if (direction > 0) return {std::max<int64_t>(0, -start), std::min(last, limit - 1 - start)};
  return {std::max<int64_t>(0, start - (limit - 1)), std::min(last, start)};
}

// One character's text cell in one font and colour: white with the glyph on
// it, ready to be copied row by row.
struct GlyphCell {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Stored> pixels;  // width × height, row by row
};

struct GlyphSet {
  bool bold;
  Color color;
  std::array<std::unique_ptr<GlyphCell>, 256> cells;
};

// 8 points at 96 pixels per inch, 11 pixels, whatever the screen, so that a
// picture is the same everywhere. Drawn without smoothing, as a bitmap font.
QFont TextFont(bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);  // stands in where that family is missing
  font.setPixelSize(8 * 96 / 72);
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
  cell.pixels.assign(static_cast<size_t>(cell.width) * cell.height, ToStored(kWhite));
  if (cell.pixels.empty()) return cell;
  QImage image(cell.width, cell.height, QImage::Format_RGB32);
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
      if (qGray(row[x]) < 128)
        cell.pixels[static_cast<size_t>(y) * cell.width + x] = ToStored(color);
  }
  return cell;
}

}  // namespace

struct Surface::Impl {
  Stored* pixels = nullptr;  // width × height, row by row; null when empty
  size_t bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool hasPicture = false;
  bool allWhite = true;  // nothing but white drawn since SetSize
  Color pen = kBlack;
  int32_t penX = 0;
  int32_t penY = 0;
  bool bold = false;
  Color fontColor = kBlack;
  std::vector<std::unique_ptr<GlyphSet>> glyphSets;
  GlyphSet* glyphs = nullptr;  // of the current font; found again after a change

  // Vertical lines of one colour not drawn yet. A run of them, as the grid's
  // column lines are, is drawn row by row on the next other use of the pixels:
  // one pass through memory instead of one for each line, with the same result.
  struct Column {
    int64_t x, top, bottom;  // inside the picture, bottom included
  };
  std::vector<Column> columns;
  Stored columnValue = 0;

  ~Impl() { Release(); }

  void Release() {
    columns.clear();
    if (pixels) ::munmap(pixels, bytes);
    pixels = nullptr;
    bytes = 0;
    width = height = 0;
    hasPicture = false;
  }

  Stored* Row(int64_t y) const { return pixels + static_cast<size_t>(y) * width; }

  void DrawColumns() {
    if (columns.empty()) return;
    std::sort(columns.begin(), columns.end(),
              [](const Column& a, const Column& b) { return a.x < b.x; });
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Column& c : columns) {
      top = std::min(top, c.top);
      bottom = std::max(bottom, c.bottom);
    }
    const bool sameRows = std::all_of(columns.begin(), columns.end(), [&](const Column& c) {
      return c.top == top && c.bottom == bottom;
    });
    for (int64_t y = top; y <= bottom; ++y) {
      Stored* row = Row(y);
      if (sameRows) {
        for (const Column& c : columns) row[c.x] = columnValue;
      } else {
        for (const Column& c : columns)
          if (c.top <= y && y <= c.bottom) row[c.x] = columnValue;
      }
    }
    columns.clear();
  }

  void AddColumn(int64_t x, int64_t top, int64_t bottom, Stored value) {
    constexpr size_t kMostColumns = 1 << 16;
    if (!columns.empty() && (value != columnValue || columns.size() == kMostColumns)) DrawColumns();
    columnValue = value;
    columns.push_back({x, top, bottom});
  }

  // Pixels xa..xb of row y, both included, clipped to the picture.
  void Span(int64_t y, int64_t xa, int64_t xb, Stored value) {
    xa = std::max<int64_t>(xa, 0);
    xb = std::min<int64_t>(xb, width - 1);
    if (xa <= xb) std::fill(Row(y) + xa, Row(y) + xb + 1, value);
  }

  // The line from (x0, y0) towards (x1, y1), the end point not drawn. Step t =
  // 0, 1, ... along the longer axis lights the pixel nearest the true line on
  // the other axis, halves rounded towards the end point. Only the steps inside
  // the picture are visited, so a line of any length costs its visible part.
  void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Stored value) {
    const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    const int64_t sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    if ((dx == 0 && dy == 0) || width == 0 || height == 0) return;
    if (dx != 0) DrawColumns();
    if (dx >= dy) {
      // Row offset j holds the steps t with round(t * dy / dx) == j, that is
      // t in [FirstStep(j), FirstStep(j + 1)).
      auto firstStep = [dx, dy](int64_t j) -> int64_t {
        if (j <= 0) return 0;
        if (dy == 0) return dx;
        const __int128 t = (static_cast<__int128>(2 * j - 1) * dx + 2 * dy - 1) / (2 * dy);
        return t < dx ? static_cast<int64_t>(t) : dx;
      };
      const auto [first, final] = VisibleSteps(y0, sy, dy, height);
      for (int64_t j = first; j <= final; ++j) {
        const int64_t t0 = firstStep(j), t1 = firstStep(j + 1);
        if (t0 >= t1) continue;
        const int64_t xa = x0 + sx * t0, xb = x0 + sx * (t1 - 1);
        Span(y0 + sy * j, std::min(xa, xb), std::max(xa, xb), value);
      }
      return;
    }
    const auto [first, final] = VisibleSteps(y0, sy, dy - 1, height);
    if (dx == 0) {
      if (x0 >= 0 && x0 < width && first <= final)
        AddColumn(x0, std::min(y0 + sy * first, y0 + sy * final),
                  std::max(y0 + sy * first, y0 + sy * final), value);
      return;
    }
    for (int64_t t = first; t <= final; ++t) {
      const int64_t x =
          x0 + sx * static_cast<int64_t>((static_cast<__int128>(2 * t) * dx + dy) / (2 * dy));
      if (x >= 0 && x < width) Row(y0 + sy * t)[x] = value;
    }
  }

  const GlyphCell& Glyph(unsigned char byte) {
    if (!glyphs) {
      auto same = [this](const auto& set) { return set->bold == bold && set->color == fontColor; };
      auto it = std::find_if(glyphSets.begin(), glyphSets.end(), same);
      if (it == glyphSets.end()) {
        glyphSets.push_back(std::make_unique<GlyphSet>(GlyphSet{bold, fontColor, {}}));
        it = glyphSets.end() - 1;
      }
      glyphs = it->get();
    }
    std::unique_ptr<GlyphCell>& cell = glyphs->cells[byte];
    if (!cell) cell = std::make_unique<GlyphCell>(RenderGlyph(byte, bold, fontColor));
    return *cell;
  }

  // The cell with its top-left corner at (left, top), clipped to the picture.
  void Copy(const GlyphCell& cell, int64_t left, int64_t top) {
    const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + cell.width, width);
    const int64_t y0 = std::max<int64_t>(top, 0), y1 = std::min<int64_t>(top + cell.height, height);
    if (x0 >= x1 || y0 >= y1) return;
    DrawColumns();
    allWhite = false;
    for (int64_t y = y0; y < y1; ++y) {
      const Stored* from = cell.pixels.data() + (y - top) * cell.width + (x0 - left);
      std::memcpy(Row(y) + x0, from, static_cast<size_t>(x1 - x0) * sizeof(Stored));
    }
  }
};

Surface::Surface() : impl_(new Impl) {}

Surface::~Surface() {
  delete impl_;
}

void Surface::SetSize(int64_t width, int64_t height) {
  Impl& s = *impl_;
  s.Release();  // first, so that the old and the new picture never take memory together
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) FailOutOfResources();
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (count > MemoryOfMachine() / sizeof(Stored)) FailOutOfResources();
  if (count > 0) {
    const size_t bytes = count * sizeof(Stored);
    void* pixels =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) FailOutOfResources();
    // Fewer page faults and TLB misses for a picture of any size; only a hint.
    ::madvise(pixels, bytes, MADV_HUGEPAGE);
    s.pixels = static_cast<Stored*>(pixels);
    s.bytes = bytes;
  }
  s.width = static_cast<int32_t>(width);
  s.height = static_cast<int32_t>(height);
  s.hasPicture = true;
  s.allWhite = true;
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

void Surface::SetPenColor(Color color) {
  impl_->pen = color;
}

void Surface::MoveTo(int32_t x, int32_t y) {
  impl_->penX = x;
  impl_->penY = y;
}

void Surface::LineTo(int32_t x, int32_t y) {
  Impl& s = *impl_;
  const int32_t fromX = std::exchange(s.penX, x), fromY = std::exchange(s.penY, y);
  if (s.pen == kWhite && s.allWhite) return;  // it would change nothing
  if (s.pen != kWhite) s.allWhite = false;
  s.Line(fromX, fromY, x, y, ToStored(s.pen));
}

void Surface::SetFontBold(bool bold) {
  if (bold != impl_->bold) impl_->glyphs = nullptr;
  impl_->bold = bold;
}

void Surface::SetFontColor(Color color) {
  if (color != impl_->fontColor) impl_->glyphs = nullptr;
  impl_->fontColor = color;
}

void Surface::TextOut(int32_t x, int32_t y, std::string_view text) {
  Impl& s = *impl_;
  if (s.width == 0 || s.height == 0) return;
  int64_t left = x;
  for (char c : text) {
    const GlyphCell& cell = s.Glyph(static_cast<unsigned char>(c));
    s.Copy(cell, left, y);
    left += cell.width;
  }
}

int32_t Surface::TextWidth(std::string_view text) const {
  int64_t width = 0;
  for (char c : text) width += impl_->Glyph(static_cast<unsigned char>(c)).width;
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

int32_t Surface::TextHeight() const {
  return impl_->Glyph(' ').height;
}

Color Surface::PixelAt(int32_t x, int32_t y) const {
  Impl& s = *impl_;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  s.DrawColumns();
  return ToColor(s.Row(y)[x]);
}

void Surface::Paint(QPainter& painter, const QRect& area) const {
  Impl& s = *impl_;
  s.DrawColumns();
  const QRect visible = area & QRect(0, 0, s.width, s.height);
  if (visible.isEmpty()) return;
  // In strips, so that a large area needs little memory of its own.
  constexpr int kStripRows = 64;
  for (int top = visible.top(); top <= visible.bottom(); top += kStripRows) {
    const int rows = std::min(kStripRows, visible.bottom() + 1 - top);
    QImage strip(visible.width(), rows, QImage::Format_RGB32);
    for (int y = 0; y < rows; ++y) {
      const Stored* from = s.Row(top + y) + visible.left();
      QRgb* to = reinterpret_cast<QRgb*>(strip.scanLine(y));
      for (int x = 0; x < visible.width(); ++x) to[x] = ToColor(from[x]);
    }
    painter.drawImage(QPoint(visible.left(), top), strip);
  }
}
