#include "platform/surface.h"

#include <sys/mman.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/memory.h"
#include "platform/raster.h"

namespace {

[[noreturn]] void FailOutOfResources() {
  throw Failure(0, "Out of system resources");
}

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t CeilDiv(int64_t a, int64_t b) {  // b > 0
  return -FloorDiv(-a, b);
}

// The k in [0, count) for which [low, high] moved by k × step meets
// [from, to], as [first, final]; empty when first > final.
std::pair<int64_t, int64_t> StepsMeeting(int64_t low, int64_t high, int64_t step, int64_t from,
                                         int64_t to, int64_t count) {
  int64_t first = 0, final = count - 1;
  if (step == 0) {
    if (high < from || low > to) return {0, -1};
  } else if (step > 0) {
    first = std::max(first, CeilDiv(from - high, step));
    final = std::min(final, FloorDiv(to - low, step));
  } else {
    first = std::max(first, CeilDiv(low - to, -step));
    final = std::min(final, FloorDiv(high - from, -step));
  }
  return {first, final};
}

// Append-only storage in chunks of a fixed size: growing never copies what is
// held, and each new chunk is taken only when the memory for it is there.
// Chunks are mappings of their own, given back to the system when cleared.
template <class T, size_t kChunk>
class Chunks {
 public:
  Chunks() = default;
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;
  ~Chunks() { clear(); }

  uint64_t size() const { return size_; }
  uint64_t bytes() const { return chunks_.size() * kBytes; }
  T& operator[](uint64_t i) { return chunks_[i / kChunk][i % kChunk]; }
  const T& operator[](uint64_t i) const { return chunks_[i / kChunk][i % kChunk]; }
  T& back() { return (*this)[size_ - 1]; }

  void push_back(const T& value) {
    if (size_ == chunks_.size() * kChunk) Grow();
    (*this)[size_++] = value;
  }

  void clear() {
    for (T* chunk : chunks_) ::munmap(chunk, kBytes);
    chunks_.clear();
    size_ = 0;
  }

 private:
  static constexpr size_t kBytes = kChunk * sizeof(T);

  void Grow() {
    RequireMemory(kBytes);
    chunks_.reserve(chunks_.size() + 1);
    // Its pages are taken only as they are written.
    void* chunk =
        ::mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (chunk == MAP_FAILED) FailOutOfResources();
    chunks_.push_back(static_cast<T*>(chunk));
  }

  std::vector<T*> chunks_;
  uint64_t size_ = 0;
};

// Lines k = 0 .. count − 1, line k running from (x0, y0) + k × step towards
// (x1, y1) + k × step, in this order and in one colour.
struct LineRun {
  int64_t x0, y0, x1, y1;
  int64_t stepX, stepY;
  int64_t count;
  Color color;
};

// A character in a text row: the byte and the font (an index into styles).
struct TextCell {
  unsigned char byte;
  uint8_t style;
};

// Cells first .. first + count − 1 of the text, cell k at (x + k × pitch, y);
// pitch > 0.
struct TextRow {
  int32_t x, y;
  int32_t pitch;
  uint32_t count;
  uint64_t first;
};

// Text rows first .. end − 1, with their y never decreasing, so that the rows
// that meet an area are found by halving.
struct TextBlock {
  uint64_t first, end;
  int32_t cellWidth = 0;  // of the widest and the highest cell in the block
  int32_t cellHeight = 0;
};

struct Step {
  enum class Kind { Lines, Text } kind;
  size_t index;  // into lineRuns or textBlocks
};

struct Style {
  bool bold;
  Color color;
  std::array<std::unique_ptr<GlyphCell>, 256> cells;
};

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
  SurfaceTap* tap = nullptr;

  // What was drawn, in drawing order.
  std::vector<Step> steps;
  std::vector<LineRun> lineRuns;
  std::vector<TextBlock> textBlocks;
  Chunks<TextRow, (1 << 16)> textRows;
  Chunks<TextCell, (1 << 20)> textCells;

  std::vector<std::unique_ptr<Style>> styles;
  int style = -1;  // of the current font; found again after a change

  void Clear() {
    steps.clear();
    lineRuns.clear();
    textBlocks.clear();
    textRows.clear();
    textCells.clear();
    width = height = 0;
    hasPicture = false;
    allWhite = true;
  }

  bool Empty() const { return width == 0 || height == 0; }

  int CurrentStyle() {
    if (style >= 0) return style;
    auto same = [this](const auto& s) { return s->bold == bold && s->color == fontColor; };
    auto it = std::find_if(styles.begin(), styles.end(), same);
    if (it == styles.end()) {
      // A cell keeps its font in a byte.
      if (styles.size() == 256) FailOutOfResources();
      styles.push_back(std::make_unique<Style>(Style{bold, fontColor, {}}));
      it = styles.end() - 1;
    }
    style = static_cast<int>(it - styles.begin());
    return style;
  }

  const GlyphCell& Glyph(int styleIndex, unsigned char byte) const {
    Style& s = *styles[styleIndex];
    if (!s.cells[byte])
      s.cells[byte] = std::make_unique<GlyphCell>(RenderGlyph(byte, s.bold, s.color));
    return *s.cells[byte];
  }

  void AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
    if (!steps.empty() && steps.back().kind == Step::Kind::Lines) {
      LineRun& run = lineRuns[steps.back().index];
      if (run.color == color && Continues(run, x0, y0, x1, y1)) return;
    }
    steps.push_back({Step::Kind::Lines, lineRuns.size()});
    lineRuns.push_back({x0, y0, x1, y1, 0, 0, 1, color});
  }

  // Takes the line into the run when it is the run's next one; the same line
  // again changes nothing.
  static bool Continues(LineRun& run, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = x0 - run.x0, dy = y0 - run.y0;
    if (x1 - run.x1 != dx || y1 - run.y1 != dy) return false;
    if (dx == 0 && dy == 0) return true;
    if (run.count == 1) {
      run.stepX = dx;
      run.stepY = dy;
    } else if (dx != run.stepX * run.count || dy != run.stepY * run.count) {
      return false;
    }
    ++run.count;
    return true;
  }

  void AddCell(int64_t x, int64_t y, unsigned char byte, int styleIndex, const GlyphCell& cell) {
    TextBlock* block = steps.empty() || steps.back().kind != Step::Kind::Text
                           ? nullptr
                           : &textBlocks[steps.back().index];
    bool continuesRow = false;
    if (block && block->end > block->first) {
      TextRow& row = textRows.back();
      const int64_t next = row.count == 1 ? x : row.x + int64_t{row.pitch} * row.count;
      continuesRow =
          row.y == y && x == next && x > row.x && x - row.x <= INT32_MAX && row.count < UINT32_MAX;
      if (!continuesRow && y < row.y) block = nullptr;
    }
    if (!block) {
      steps.push_back({Step::Kind::Text, textBlocks.size()});
      textBlocks.push_back({textRows.size(), textRows.size()});
      block = &textBlocks.back();
    }
    textCells.push_back({byte, static_cast<uint8_t>(styleIndex)});
    if (continuesRow) {
      TextRow& row = textRows.back();
      if (row.count == 1) row.pitch = static_cast<int32_t>(x - row.x);
      ++row.count;
    } else {
      textRows.push_back(
          {static_cast<int32_t>(x), static_cast<int32_t>(y), 1, 1, textCells.size() - 1});
      ++block->end;
    }
    block->cellWidth = std::max(block->cellWidth, cell.width);
    block->cellHeight = std::max(block->cellHeight, cell.height);
  }

  // Draws again, in their order, the steps that touch the canvas.
  void Replay(const Canvas& canvas) const {
    for (const Step& step : steps) {
      if (step.kind == Step::Kind::Lines)
        ReplayLines(lineRuns[step.index], canvas);
      else
        ReplayText(textBlocks[step.index], canvas);
    }
  }

  static void ReplayLines(const LineRun& run, const Canvas& canvas) {
    auto [first, final] = StepsMeeting(std::min(run.x0, run.x1), std::max(run.x0, run.x1),
                                       run.stepX, canvas.left, canvas.right - 1, run.count);
    auto [firstY, finalY] = StepsMeeting(std::min(run.y0, run.y1), std::max(run.y0, run.y1),
                                         run.stepY, canvas.top, canvas.bottom - 1, run.count);
    first = std::max(first, firstY);
    final = std::min(final, finalY);
    for (int64_t k = first; k <= final; ++k)
      DrawLine(canvas, run.x0 + k * run.stepX, run.y0 + k * run.stepY, run.x1 + k * run.stepX,
               run.y1 + k * run.stepY, run.color);
  }

  void ReplayText(const TextBlock& block, const Canvas& canvas) const {
    // The first row whose cells reach down to the canvas's top.
    uint64_t low = block.first, high = block.end;
    while (low < high) {
      const uint64_t middle = low + (high - low) / 2;
      if (int64_t{textRows[middle].y} + block.cellHeight <= canvas.top)
        low = middle + 1;
      else
        high = middle;
    }
    for (uint64_t r = low; r < block.end && textRows[r].y < canvas.bottom; ++r) {
      const TextRow& row = textRows[r];
      const auto [first, final] = StepsMeeting(row.x, int64_t{row.x} + block.cellWidth - 1,
                                               row.pitch, canvas.left, canvas.right - 1, row.count);
      for (int64_t k = first; k <= final; ++k) {
        const TextCell& cell = textCells[row.first + k];
        DrawCell(canvas, Glyph(cell.style, cell.byte), row.x + k * row.pitch, row.y);
      }
    }
  }
};

Surface::Surface() : impl_(new Impl) {}

Surface::~Surface() {
  delete impl_;
}

void Surface::SetSize(int64_t width, int64_t height) {
  Impl& s = *impl_;
  if (s.tap) s.tap->SetSize(width, height);
  s.Clear();
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) FailOutOfResources();
  s.width = static_cast<int32_t>(width);
  s.height = static_cast<int32_t>(height);
  s.hasPicture = true;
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
  if (impl_->tap) impl_->tap->SetPenColor(color);
  impl_->pen = color;
}

void Surface::MoveTo(int32_t x, int32_t y) {
  if (impl_->tap) impl_->tap->MoveTo(x, y);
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
  if (!kept) {
    if (s.tap) s.tap->LineTo(x, y);
    return;
  }
  s.AddLine(fromX, fromY, x, y, s.pen);
  if (s.pen != kWhite) s.allWhite = false;
  if (s.tap) s.tap->LineTo(x, y);
}

void Surface::SetFontBold(bool bold) {
  if (impl_->tap) impl_->tap->SetFontBold(bold);
  if (bold != impl_->bold) impl_->style = -1;
  impl_->bold = bold;
}

void Surface::SetFontColor(Color color) {
  if (impl_->tap) impl_->tap->SetFontColor(color);
  if (color != impl_->fontColor) impl_->style = -1;
  impl_->fontColor = color;
}

void Surface::TextOut(int32_t x, int32_t y, std::string_view text) {
  Impl& s = *impl_;
  if (s.Empty()) {
    if (s.tap) s.tap->TextOut(x, y, text);
    return;
  }
  const int style = s.CurrentStyle();
  int64_t left = x;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const GlyphCell& cell = s.Glyph(style, byte);
    // Only cells that reach into the picture are kept.
    if (left < s.width && left + cell.width > 0 && y < s.height && int64_t{y} + cell.height > 0 &&
        cell.width > 0 && cell.height > 0) {
      s.AddCell(left, y, byte, style, cell);
      s.allWhite = false;
    }
    left += cell.width;
  }
  if (s.tap) s.tap->TextOut(x, y, text);
}

int32_t Surface::TextWidth(std::string_view text) const {
  Impl& s = *impl_;
  const int style = s.CurrentStyle();
  int64_t width = 0;
  for (char c : text) width += s.Glyph(style, static_cast<unsigned char>(c)).width;
  return static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
}

int32_t Surface::TextHeight() const {
  return impl_->Glyph(impl_->CurrentStyle(), ' ').height;
}

Color Surface::PixelAt(int32_t x, int32_t y) const {
  const Impl& s = *impl_;
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
  Color pixel = kWhite;
  s.Replay({&pixel, 1, x, y, int64_t{x} + 1, int64_t{y} + 1});
  return pixel;
}

namespace {

// The part of the picture's plane that can reach the painter's device: what
// lies outside it would be drawn for nothing.
QRect PaintersReach(const QPainter& painter) {
  QRectF reach = painter.combinedTransform().inverted().mapRect(QRectF(painter.viewport()));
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
  // In tiles of at most a million pixels, so that an area of any size needs
  // little memory of its own.
  const int tileWidth = std::min(visible.width(), 2048);
  const int tileHeight = std::min(visible.height(), (1 << 20) / tileWidth);
  QImage tile(tileWidth, tileHeight, QImage::Format_RGB32);
  if (tile.isNull()) return;
  for (int top = visible.top(); top <= visible.bottom(); top += tileHeight) {
    const int rows = std::min(tileHeight, visible.bottom() + 1 - top);
    for (int left = visible.left(); left <= visible.right(); left += tileWidth) {
      const int columns = std::min(tileWidth, visible.right() + 1 - left);
      tile.fill(kWhite);
      auto* pixels = reinterpret_cast<Color*>(tile.bits());
      s.Replay({pixels, tile.bytesPerLine() / 4, left, top, int64_t{left} + columns,
                int64_t{top} + rows});
      painter.drawImage(QPoint(left, top), tile, QRect(0, 0, columns, rows));
    }
  }
}

uint64_t Surface::RecordBytes() const {
  const Impl& s = *impl_;
  return s.steps.capacity() * sizeof(Step) + s.lineRuns.capacity() * sizeof(LineRun) +
         s.textBlocks.capacity() * sizeof(TextBlock) + s.textRows.bytes() + s.textCells.bytes();
}

void Surface::SetTap(SurfaceTap* tap) {
  impl_->tap = tap;
}
