#include "platform/surface.h"

#include <sys/mman.h>

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QTransform>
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

// Pixels painted at a time: a tile stays in the processor's cache while it is
// filled, drawn on and copied out.
constexpr int kTilePixels = 1 << 17;

// Elements of the record's text storage taken from the system at a time.
constexpr size_t kRowsAChunk = 1 << 16;
constexpr size_t kCellsAChunk = 1 << 20;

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

  // Where the next elements go, with room for `room` of them in a row; they
  // count once Commit is told how many were written.
  T* Tail(uint64_t& room) {
    if (size_ == chunks_.size() * kChunk) Grow();
    room = kChunk - size_ % kChunk;
    return &(*this)[size_];
  }
  void Commit(uint64_t written) { size_ += written; }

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
  // The glyphs' ink for the device pixel ratio last painted at.
  double inkScale = 0;
  std::array<std::unique_ptr<GlyphInk>, 256> inks;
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
  Chunks<TextRow, kRowsAChunk> textRows;
  Chunks<TextCell, kCellsAChunk> textCells;

  std::vector<std::unique_ptr<Style>> styles;
  // Fonts found lately, by a hash of their bold and colour: a map's text
  // changes colour with nearly every character, so the font is looked up
  // here at each text rather than at each change.
  struct RecentStyle {
    uint64_t key = UINT64_MAX;
    int style = 0;
    Style* font = nullptr;
  };
  std::array<RecentStyle, 16> recentStyles;

  // The fonts of TextOutEach's bytes for its last colour table and bold.
  struct EachFont {
    int style = 0;
    int32_t width = 0, height = 0;     // the glyph's cell, at hand
    const GlyphCell* glyph = nullptr;  // none yet
  };
  const std::array<Color, 256>* eachTable = nullptr;
  bool eachBold = false;
  std::array<EachFont, 256> eachFonts;
  // For each byte, the font of its cell when the cell is known and fits the
  // open row's cell size eachFitFor, else -1: the map's characters are
  // taken with this one look-up.
  std::array<int16_t, 256> eachFitting;
  std::pair<int32_t, int32_t> eachFitFor{-1, -1};

  // The text row that the next cell continues when it stands at openNextX on
  // the row's y, with a pitch already known and the block's cell size: the
  // common case of a map's characters, taken without the general rules.
  TextRow* openRow = nullptr;
  int64_t openNextX = 0;
  int32_t openCellWidth = 0, openCellHeight = 0;

  // Forgets the picture and gives its memory back.
  void Clear() {
    openRow = nullptr;
    std::vector<Step>().swap(steps);
    std::vector<LineRun>().swap(lineRuns);
    std::vector<TextBlock>().swap(textBlocks);
    textRows.clear();
    textCells.clear();
    width = height = 0;
    hasPicture = false;
    allWhite = true;
  }

  bool Empty() const { return width == 0 || height == 0; }

  const RecentStyle& CurrentFont() {
    const uint64_t key = uint64_t{bold} << 32 | fontColor;
    RecentStyle& recent = recentStyles[(fontColor * 0x9E3779B1u >> 28) ^ bold];
    if (recent.key != key) [[unlikely]] {
      const int found = FindStyle();
      recent = {key, found, styles[found].get()};
    }
    return recent;
  }

  int FindStyle() {
    auto same = [this](const auto& s) { return s->bold == bold && s->color == fontColor; };
    auto it = std::find_if(styles.begin(), styles.end(), same);
    if (it == styles.end()) {
      // A cell keeps its font in a byte.
      if (styles.size() == 256) FailOutOfResources();
      styles.push_back(std::make_unique<Style>(Style{bold, fontColor, {}, 0, {}}));
      it = styles.end() - 1;
    }
    return static_cast<int>(it - styles.begin());
  }

  int CurrentStyle() { return CurrentFont().style; }

  void UseEachTable(const std::array<Color, 256>& colorOf) {
    if (eachTable != &colorOf || eachBold != bold) {
      eachFonts = {};
      eachTable = &colorOf;
      eachBold = bold;
      eachFitFor = {-1, -1};
    }
  }

  bool FitsOpenRow(const EachFont& font) const {
    return font.glyph && font.width > 0 && font.width <= openCellWidth && font.height > 0 &&
           font.height <= openCellHeight;
  }

  void FitEachTableToOpenRow() {
    if (eachFitFor == std::pair(openCellWidth, openCellHeight)) return;
    for (int byte = 0; byte < 256; ++byte)
      eachFitting[byte] =
          FitsOpenRow(eachFonts[byte]) ? static_cast<int16_t>(eachFonts[byte].style) : -1;
    eachFitFor = {openCellWidth, openCellHeight};
  }

  const EachFont& EachFontOf(unsigned char byte, const std::array<Color, 256>& colorOf) {
    EachFont& font = eachFonts[byte];
    if (!font.glyph) [[unlikely]] {
      const Color kept = std::exchange(fontColor, colorOf[byte]);
      const RecentStyle& recent = CurrentFont();
      fontColor = kept;
      const GlyphCell& cell = GlyphOf(*recent.font, byte);
      font = {recent.style, cell.width, cell.height, &cell};
      eachFitFor = {-1, -1};  // the table is worked out again with this byte
    }
    return font;
  }

  // Takes as many of text's cells, from (x, y) on at `pitch`, as continue the
  // open row; how many. The map's rows of characters go through here.
  size_t ContinueOpenRowWith(std::string_view text, int64_t x, int64_t y, int32_t pitch) {
    // At y >= 0 every cell of some height reaches into the picture's rows.
    if (!openRow || x != openNextX || y != openRow->y || pitch != openRow->pitch || x >= width ||
        y < 0)
      return 0;
    FitEachTableToOpenRow();
    uint64_t room;
    TextCell* out = textCells.Tail(room);
    const uint64_t most =
        std::min<uint64_t>({text.size(), room, UINT32_MAX - openRow->count,
                            static_cast<uint64_t>((int64_t{width} - 1 - x) / pitch + 1)});
    size_t n = 0;
    for (; n < most; ++n) {
      const auto byte = static_cast<unsigned char>(text[n]);
      const int16_t style = eachFitting[byte];
      if (style < 0) break;  // the general rules decide, and learn the byte's cell
      out[n] = {byte, static_cast<uint8_t>(style)};
    }
    textCells.Commit(n);
    openRow->count += static_cast<uint32_t>(n);
    openNextX += static_cast<int64_t>(n) * pitch;
    if (n > 0) allWhite = false;
    return n;
  }

  // Keeps the cell when it reaches into the picture.
  void KeepCell(int64_t x, int64_t y, unsigned char byte, int styleIndex, const GlyphCell& cell) {
    if (ContinueOpenRow(x, y, byte, styleIndex, cell)) {
      allWhite = false;
      return;
    }
    if (x < width && x + cell.width > 0 && y < height && y + cell.height > 0 && cell.width > 0 &&
        cell.height > 0) {
      AddCell(x, y, byte, styleIndex, cell);
      allWhite = false;
    }
  }

  const GlyphCell& Glyph(int styleIndex, unsigned char byte) const {
    return GlyphOf(*styles[styleIndex], byte);
  }

  void DrawTextCell(const Canvas& canvas, const TextCell& cell, int64_t x, int64_t y) const {
    DrawCell(canvas, Glyph(cell.style, cell.byte), x, y);
  }

  void DrawTextCell(const DeviceCanvas& canvas, const TextCell& cell, int64_t x, int64_t y) const {
    Style& s = *styles[cell.style];
    const GlyphCell& glyph = GlyphOf(s, cell.byte);
    if (s.inkScale != canvas.scaleX) {
      s.inks = {};
      s.inkScale = canvas.scaleX;
    }
    if (!s.inks[cell.byte])
      s.inks[cell.byte] =
          std::make_unique<GlyphInk>(RenderGlyphInk(cell.byte, s.bold, glyph, canvas.scaleX));
    DrawCell(canvas, glyph, *s.inks[cell.byte], s.color, x, y);
  }

  static const GlyphCell& GlyphOf(Style& s, unsigned char byte) {
    if (!s.cells[byte]) [[unlikely]]
      s.cells[byte] = std::make_unique<GlyphCell>(RenderGlyph(byte, s.bold, s.color));
    return *s.cells[byte];
  }

  void AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
    if (!steps.empty() && steps.back().kind == Step::Kind::Lines) {
      LineRun& run = lineRuns[steps.back().index];
      if (run.color == color && Continues(run, x0, y0, x1, y1)) return;
    }
    openRow = nullptr;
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
    // Rows stay where they are in their chunk, so the row can be held.
    TextRow& row = textRows.back();
    openRow = row.count >= 2 ? &row : nullptr;
    openNextX = row.x + int64_t{row.pitch} * row.count;
    openCellWidth = block->cellWidth;
    openCellHeight = block->cellHeight;
  }

  // Adds the cell when it continues the open row; false when the general
  // rules have to decide.
  bool ContinueOpenRow(int64_t x, int64_t y, unsigned char byte, int styleIndex,
                       const GlyphCell& cell) {
    if (!openRow || x != openNextX || y != openRow->y || x >= width) return false;
    if (cell.width <= 0 || cell.width > openCellWidth || cell.height <= 0 ||
        cell.height > openCellHeight || y + cell.height <= 0 || openRow->count == UINT32_MAX)
      return false;
    textCells.push_back({byte, static_cast<uint8_t>(styleIndex)});
    ++openRow->count;
    openNextX += openRow->pitch;
    return true;
  }

  // Draws again, in their order, the steps that touch the canvas.
  template <class Target>
  void Replay(const Target& canvas) const {
    for (const Step& step : steps) {
      if (step.kind == Step::Kind::Lines)
        ReplayLines(lineRuns[step.index], canvas);
      else
        ReplayText(textBlocks[step.index], canvas);
    }
  }

  template <class Target>
  static void ReplayLines(const LineRun& run, const Target& canvas) {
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

  template <class Target>
  void ReplayText(const TextBlock& block, const Target& canvas) const {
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
        DrawTextCell(canvas, cell, row.x + k * row.pitch, row.y);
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

void Surface::RequireRoomForText(uint64_t characters, uint64_t rows) {
  try {
    RequireMemory(RecordBytesFor(characters, rows));
  } catch (const Failure&) {
    impl_->Clear();
    throw;
  }
}

uint64_t Surface::RecordBytesFor(uint64_t characters, uint64_t rows) {
  // The chunk being filled is taken whole.
  auto chunked = [](uint64_t count, uint64_t perChunk, uint64_t bytesEach) {
    return (count / perChunk + 1) * perChunk * bytesEach;
  };
  return chunked(characters, kCellsAChunk, sizeof(TextCell)) +
         chunked(rows, kRowsAChunk, sizeof(TextRow));
}

void Surface::Clear() {
  Impl& s = *impl_;
  s.Clear();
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
  if (kept) {
    s.AddLine(fromX, fromY, x, y, s.pen);
    if (s.pen != kWhite) s.allWhite = false;
  }
  if (s.tap) s.tap->LineTo(x, y);
}

void Surface::SetFontBold(bool bold) {
  if (impl_->tap) impl_->tap->SetFontBold(bold);
  impl_->bold = bold;
}

void Surface::SetFontColor(Color color) {
  if (impl_->tap) impl_->tap->SetFontColor(color);
  impl_->fontColor = color;
}

void Surface::TextOut(int32_t x, int32_t y, std::string_view text) {
  Impl& s = *impl_;
  if (s.Empty()) {
    if (s.tap) s.tap->TextOut(x, y, text);
    return;
  }
  const Impl::RecentStyle& font = s.CurrentFont();
  int64_t left = x;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const GlyphCell& cell = Impl::GlyphOf(*font.font, byte);
    s.KeepCell(left, y, byte, font.style, cell);
    left += cell.width;
  }
  if (s.tap) s.tap->TextOut(x, y, text);
}

void Surface::TextOutEach(int32_t x, int32_t y, int32_t pitch, std::string_view text,
                          const std::array<Color, 256>& colorOf) {
  Impl& s = *impl_;
  const Color fontColor = s.fontColor;
  s.UseEachTable(colorOf);
  int64_t left = x;
  try {
    for (size_t i = 0; i < text.size();) {
      // As many cells as continue the open row at once, else this one by the
      // general rules.
      size_t count = s.Empty() ? 0 : s.ContinueOpenRowWith(text.substr(i), left, y, pitch);
      if (count == 0) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!s.Empty()) {
          const Impl::EachFont& font = s.EachFontOf(byte, colorOf);
          s.KeepCell(left, y, byte, font.style, *font.glyph);
        }
        count = 1;
      }
      for (size_t t = 0; t < count && s.tap; ++t) {
        s.tap->SetFontColor(colorOf[static_cast<unsigned char>(text[i + t])]);
        s.tap->TextOut(static_cast<int32_t>(left + static_cast<int64_t>(t) * pitch), y,
                       text.substr(i + t, 1));
      }
      i += count;
      left += static_cast<int64_t>(count) * pitch;
    }
  } catch (...) {
    if (s.tap) s.tap->SetFontColor(fontColor);
    throw;
  }
  if (s.tap) s.tap->SetFontColor(fontColor);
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
  s.Replay(Canvas{&pixel, 1, x, y, int64_t{x} + 1, int64_t{y} + 1});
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
  if (ratio != 1 && device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
    PaintAtDevicePixels(painter, visible, device);
    return;
  }
  // In tiles of at most kTilePixels, so that an area of any size needs
  // little memory of its own.
  const int tileWidth = std::min(visible.width(), 2048);
  const int tileHeight = std::min(visible.height(), std::max(1, kTilePixels / tileWidth));
  QImage tile(tileWidth, tileHeight, QImage::Format_RGB32);
  if (tile.isNull()) return;
  for (int top = visible.top(); top <= visible.bottom(); top += tileHeight) {
    const int rows = std::min(tileHeight, visible.bottom() + 1 - top);
    for (int left = visible.left(); left <= visible.right(); left += tileWidth) {
      const int columns = std::min(tileWidth, visible.right() + 1 - left);
      tile.fill(kWhite);
      auto* pixels = reinterpret_cast<Color*>(tile.bits());
      s.Replay(Canvas{pixels, tile.bytesPerLine() / 4, left, top, int64_t{left} + columns,
                      int64_t{top} + rows});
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
  DeviceCanvas canvas{.pixels = reinterpret_cast<Color*>(tile.bits()),
                      .stride = tile.bytesPerLine() / 4,
                      .scaleX = scaleX,
                      .offsetX = device.dx(),
                      .scaleY = scaleY,
                      .offsetY = device.dy()};
  for (int top = visible.top(); top <= visible.bottom(); top += tileHeight) {
    for (int left = visible.left(); left <= visible.right(); left += tileWidth) {
      canvas.left = left;
      canvas.top = top;
      canvas.right = std::min<int64_t>(int64_t{left} + tileWidth, int64_t{visible.right()} + 1);
      canvas.bottom = std::min<int64_t>(int64_t{top} + tileHeight, int64_t{visible.bottom()} + 1);
      canvas.originX = canvas.DeviceX(canvas.left);
      canvas.originY = canvas.DeviceY(canvas.top);
      const int64_t columns = canvas.DeviceX(canvas.right) - canvas.originX;
      const int64_t rows = canvas.DeviceY(canvas.bottom) - canvas.originY;
      if (columns <= 0 || rows <= 0) continue;
      tile.fill(kWhite);
      s.Replay(canvas);
      // The tile's device pixels onto the same device pixels: its rectangle
      // taken back to the painter's coordinates.
      const QRectF target((canvas.originX - device.dx()) / scaleX,
                          (canvas.originY - device.dy()) / scaleY, columns / scaleX, rows / scaleY);
      painter.drawImage(target, tile, QRectF(0, 0, columns, rows));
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
