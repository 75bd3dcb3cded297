#include "picture/record.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

uint64_t InChunks(uint64_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
}

// Whether the run's lines lie across the canvas, each lighting a whole row of it.
bool Across(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t stepX, const Canvas& canvas) {
  if (y0 != y1 || stepX != 0 || x0 == x1) return false;
  const int64_t low = x1 > x0 ? x0 : x1 + 1, high = x1 > x0 ? x1 - 1 : x0;
  return low <= canvas.left && high >= canvas.right - 1;
}

// The stamps of `cells` cells side by side from `at` on, cell k's at
// pixels + offsets[k], `pitch` >= 4 pixels each: a row of text cells, written
// once each pixel. Its stores are what a screenful of text costs.
[[gnu::always_inline]] inline void CopyStampsWith(Color* at, const Color* pixels,
                                                  const int32_t* offsets, int64_t cells,
                                                  int64_t pitch) {
  using Eight = Color __attribute__((vector_size(32)));
  using Four = Color __attribute__((vector_size(16)));
  // A map's cells at one device pixel a pixel: with the width known, a cell
  // is two wide stores and one narrow, with no loop or branch.
  if (pitch == 20) {
    for (int64_t k = 0; k < cells; ++k, at += 20) {
      const Color* from = pixels + offsets[k];
      Eight p;
      Four q;
      std::memcpy(&p, from, sizeof p);
      std::memcpy(at, &p, sizeof p);
      std::memcpy(&p, from + 8, sizeof p);
      std::memcpy(at + 8, &p, sizeof p);
      std::memcpy(&q, from + 16, sizeof q);
      std::memcpy(at + 16, &q, sizeof q);
    }
    return;
  }
  for (int64_t k = 0; k < cells; ++k, at += pitch) {
    const Color* from = pixels + offsets[k];
    // Ahead of the stores, so that the lines are there when they come.
    __builtin_prefetch(at + 256, 1);
    if (pitch < 8) {
      Four p;
      std::memcpy(&p, from, sizeof p);
      std::memcpy(at, &p, sizeof p);
      std::memcpy(&p, from + pitch - 4, sizeof p);
      std::memcpy(at + pitch - 4, &p, sizeof p);
      continue;
    }
    Eight p;
    int64_t i = 0;
    for (; i + 8 <= pitch; i += 8) {
      std::memcpy(&p, from + i, sizeof p);
      std::memcpy(at + i, &p, sizeof p);
    }
    if (i + 4 == pitch) {
      Four q;
      std::memcpy(&q, from + i, sizeof q);
      std::memcpy(at + i, &q, sizeof q);
    } else if (i < pitch) {
      std::memcpy(&p, from + pitch - 8, sizeof p);
      std::memcpy(at + pitch - 8, &p, sizeof p);
    }
  }
}

// Where the processor has them, 32 bytes a store: half the stores.
[[gnu::target("avx2")]] void CopyStampsWide(Color* at, const Color* pixels, const int32_t* offsets,
                                            int64_t cells, int64_t pitch) {
  CopyStampsWith(at, pixels, offsets, cells, pitch);
}

void CopyStampsNarrow(Color* at, const Color* pixels, const int32_t* offsets, int64_t cells,
                      int64_t pitch) {
  CopyStampsWith(at, pixels, offsets, cells, pitch);
}

void CopyStamps(Color* at, const Color* pixels, const int32_t* offsets, int64_t cells,
                int64_t pitch) {
  static const bool wide = __builtin_cpu_supports("avx2");
  (wide ? CopyStampsWide : CopyStampsNarrow)(at, pixels, offsets, cells, pitch);
}

}  // namespace

void Record::Clear() {
  steps_.clear();
  lineRuns_.clear();
  blocks_.clear();
  styles_.clear();
  runs_.clear();
  bytes_.clear();
  stamps_.clear();
  allowance_ = 0;
}

void Record::Release() {
  Clear();
  // The vectors' memory too, so that nothing is left held.
  std::vector<Step>().swap(steps_);
  std::vector<LineRun>().swap(lineRuns_);
  std::vector<TextBlock>().swap(blocks_);
  std::vector<std::unique_ptr<TextStyle>>().swap(styles_);
  runs_.Release();
  bytes_.Release();
}

uint64_t Record::Bytes() const {
  return steps_.capacity() * sizeof(Step) + lineRuns_.capacity() * sizeof(LineRun) +
         blocks_.capacity() * sizeof(TextBlock) + styles_.capacity() * sizeof(styles_[0]) +
         styles_.size() * sizeof(TextStyle) + runs_.bytes() + bytes_.bytes();
}

uint64_t Record::BytesFor(uint64_t characters, uint64_t runs) {
  // Rows of cells that start and end where a block's rows do cost nothing of
  // their own; the others a TextRun each, and one more for each block of
  // 4 GiB of text and the few where a block begins. The grid is a handful of
  // line runs.
  const uint64_t textRuns = runs + characters / UINT32_MAX + 4;
  constexpr uint64_t kLinesAndStyles = uint64_t{64} << 10;
  return InChunks(characters) + InChunks(textRuns * sizeof(TextRun)) + kLinesAndStyles;
}

void Record::AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color) {
  if (!steps_.empty() && steps_.back().kind == Step::Kind::Lines) {
    LineRun& run = lineRuns_[steps_.back().index];
    // The run's next line joins it; the same line again changes nothing.
    const int64_t dx = x0 - run.x0, dy = y0 - run.y0;
    if (run.color == color && x1 - run.x1 == dx && y1 - run.y1 == dy) {
      if (dx == 0 && dy == 0) return;
      if (run.count == 1) {
        run.stepX = dx;
        run.stepY = dy;
        run.count = 2;
        return;
      }
      if (dx == run.stepX * run.count && dy == run.stepY * run.count) {
        ++run.count;
        return;
      }
    }
  }
  lineRuns_.reserve(lineRuns_.size() + 1);
  steps_.push_back({Step::Kind::Lines, lineRuns_.size()});
  lineRuns_.push_back({x0, y0, x1, y1, 0, 0, 1, color});
}

void Record::AddLines(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t stepX, int64_t stepY,
                      int64_t count, Color color) {
  for (int64_t k = 0; k < count; ++k) {
    // Once the last run goes on at this step, the remaining lines join it.
    if (k > 0) {
      LineRun& run = lineRuns_[steps_.back().index];
      if (run.count >= 2 && run.stepX == stepX && run.stepY == stepY && run.color == color) {
        run.count += count - k;
        return;
      }
    }
    AddLine(x0 + k * stepX, y0 + k * stepY, x1 + k * stepX, y1 + k * stepY, color);
  }
}

uint32_t Record::AddStyle(const TextStyle& style) {
  styles_.push_back(std::make_unique<TextStyle>(style));
  return static_cast<uint32_t>(styles_.size() - 1);
}

bool Record::Place(const TextBlock& block, int64_t x, int64_t y, int32_t pitch, size_t count,
                   int64_t& row, int64_t& column, int64_t& blockPitch, int64_t& rowPitch) const {
  const int64_t dx = x - block.x, dy = y - block.y;
  blockPitch = block.pitch;
  if (blockPitch == 0) {
    if (dx > 0)
      blockPitch = dx;
    else if (dx == 0 && count > 1)
      blockPitch = pitch;
    else if (dx < 0)
      return false;
  }
  if (count > 1 && pitch != blockPitch) return false;
  if (blockPitch > 0) {
    if (dx % blockPitch != 0) return false;
    column = dx / blockPitch;
  } else {
    column = 0;
  }
  if (column < INT32_MIN || column > INT32_MAX) return false;
  rowPitch = block.rowPitch;
  if (rowPitch == 0 && dy > 0) rowPitch = dy;
  if (dy < 0 || (rowPitch > 0 && dy % rowPitch != 0)) return false;
  row = rowPitch > 0 ? dy / rowPitch : 0;
  const int64_t lastRow =
      block.regular ? static_cast<int64_t>(block.rows) - 1 : int64_t{runs_[block.endRun - 1].row};
  return row >= lastRow && row <= UINT32_MAX;
}

bool Record::ContinuesRegular(TextBlock& block, int64_t row, int64_t column, uint64_t count) {
  const auto lastRow = static_cast<int64_t>(block.rows) - 1;
  if (row == lastRow && column == static_cast<int64_t>(block.lastCount) &&
      (block.rows == 1 || block.lastCount + count <= block.width)) {
    block.lastCount += count;
    if (block.rows == 1) block.width = block.lastCount;
    return true;
  }
  if (row == lastRow + 1 && column == 0 && block.lastCount == block.width && count <= block.width) {
    ++block.rows;
    block.lastCount = count;
    return true;
  }
  return false;
}

void Record::AddRun(TextBlock& block, int64_t row, int64_t column, uint64_t count) {
  if (block.endRun > block.firstRun) {
    TextRun& last = runs_.back();
    if (last.row == row && int64_t{last.column} + last.count == column &&
        last.count + count <= UINT32_MAX) {
      last.count += static_cast<uint32_t>(count);
      return;
    }
  }
  runs_.push_back({static_cast<uint32_t>(row), static_cast<int32_t>(column),
                   static_cast<uint32_t>(count), static_cast<uint32_t>(block.byteCount)});
  ++block.endRun;
}

Record::TextBlock& Record::NewBlock(const TextBlock& block, uint64_t appended) {
  blocks_.reserve(blocks_.size() + 1);
  steps_.push_back({Step::Kind::Text, blocks_.size()});
  blocks_.push_back(block);
  TextBlock& made = blocks_.back();
  made.firstByte = bytes_.size() - appended;
  made.byteCount = 0;
  made.firstRun = made.endRun = runs_.size();
  return made;
}

void Record::AddText(int64_t x, int64_t y, int32_t pitch, std::string_view bytes, uint32_t style) {
  const uint64_t count = bytes.size();
  if (count == 0) return;
  TextBlock* open = !steps_.empty() && steps_.back().kind == Step::Kind::Text
                        ? &blocks_[steps_.back().index]
                        : nullptr;
  // A map's rows: the row goes on, or the next row begins, at the block's pitches.
  if (open && open->regular && open->style == style && open->rows > 1 &&
      (count == 1 || pitch == open->pitch)) {
    const auto lastRow = static_cast<int64_t>(open->rows) - 1;
    const bool goesOn = x == open->x + static_cast<int64_t>(open->lastCount) * open->pitch &&
                        y == open->y + lastRow * open->rowPitch &&
                        open->lastCount + count <= open->width;
    const bool nextRow = x == open->x && y == open->y + (lastRow + 1) * open->rowPitch &&
                         open->lastCount == open->width && count <= open->width;
    if (goesOn || nextRow) {
      bytes_.Append(reinterpret_cast<const unsigned char*>(bytes.data()), count);
      if (nextRow) {
        ++open->rows;
        open->lastCount = 0;
      }
      open->lastCount += count;
      open->byteCount += count;
      return;
    }
  }
  int64_t row = 0, column = 0, blockPitch = 0, rowPitch = 0;
  bool placed = open && open->style == style && open->byteCount + count <= UINT32_MAX &&
                Place(*open, x, y, pitch, count, row, column, blockPitch, rowPitch);
  // The bytes first: when their memory cannot be had, nothing else has changed.
  bytes_.Append(reinterpret_cast<const unsigned char*>(bytes.data()), count);
  if (placed && open->regular) {
    TextBlock moved = *open;
    moved.pitch = blockPitch;
    moved.rowPitch = rowPitch;
    if (ContinuesRegular(moved, row, column, count)) {
      moved.byteCount += count;
      *open = moved;
      return;
    }
    // A row that starts or ends elsewhere: the rest of the block's cells in runs.
    open = &NewBlock(moved, count);
    open->regular = false;
  } else if (placed) {
    open->pitch = blockPitch;
    open->rowPitch = rowPitch;
  } else {
    TextBlock block{.x = x, .y = y, .pitch = count > 1 ? pitch : 0, .style = style};
    open = &NewBlock(block, count);
    open->width = open->lastCount = count;
    open->byteCount = count;
    return;
  }
  AddRun(*open, row, column, count);
  open->byteCount += count;
}

void Record::AddRows(int64_t x, int64_t y, int32_t pitch, int64_t rowPitch, uint64_t rowLength,
                     std::string_view bytes, uint32_t style) {
  const uint64_t rows = bytes.size() / rowLength;
  for (uint64_t k = 0; k < rows; ++k) {
    const int64_t rowY = y + static_cast<int64_t>(k) * rowPitch;
    // Once the open block's rows are these rows' own, the rest are only bytes.
    TextBlock* open = !steps_.empty() && steps_.back().kind == Step::Kind::Text
                          ? &blocks_[steps_.back().index]
                          : nullptr;
    if (open && open->regular && open->style == style && open->rows > 1 && open->x == x &&
        (rowLength == 1 || open->pitch == pitch) && open->rowPitch == rowPitch &&
        open->width == rowLength && open->lastCount == rowLength &&
        rowY == open->y + static_cast<int64_t>(open->rows) * rowPitch) {
      const uint64_t count = (rows - k) * rowLength;
      bytes_.Append(reinterpret_cast<const unsigned char*>(bytes.data()) + k * rowLength, count);
      open->rows += rows - k;
      open->byteCount += count;
      return;
    }
    AddText(x, rowY, pitch, bytes.substr(k * rowLength, rowLength), style);
  }
}

void Record::Replay(const Canvas& canvas, Glyphs& glyphs) const {
  ReplaySteps(0, canvas, glyphs);
}

void Record::ReplaySteps(size_t from, const Canvas& canvas, Glyphs& glyphs) const {
  for (size_t i = from; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    if (step.kind == Step::Kind::Lines)
      ReplayLines(lineRuns_[step.index], canvas);
    else
      ReplayText(blocks_[step.index], canvas, glyphs);
  }
}

std::pair<int64_t, int64_t> Record::LinesMeeting(const LineRun& run, const Canvas& canvas) {
  auto [first, final] = StepsMeeting(std::min(run.x0, run.x1), std::max(run.x0, run.x1), run.stepX,
                                     canvas.left, canvas.right - 1, run.count);
  auto [firstY, finalY] = StepsMeeting(std::min(run.y0, run.y1), std::max(run.y0, run.y1),
                                       run.stepY, canvas.top, canvas.bottom - 1, run.count);
  return {std::max(first, firstY), std::min(final, finalY)};
}

bool Record::Upright(const LineRun& run, int64_t& top, int64_t& bottom) {
  if (run.x0 != run.x1 || run.stepY != 0) return false;
  top = run.y1 > run.y0 ? run.y0 : run.y1 + 1;
  bottom = run.y1 > run.y0 ? run.y1 : run.y0 + 1;
  return true;
}

void Record::ReplayLines(const LineRun& run, const Canvas& canvas) const {
  const auto [first, final] = LinesMeeting(run, canvas);
  if (first > final) return;
  int64_t top = 0, bottom = 0;
  if (Upright(run, top, bottom)) {  // side by side, the rows the same for all
    DrawColumns(canvas, run.x0 + first * run.stepX, run.stepX, final - first + 1, top, bottom,
                run.color);
    return;
  }
  for (int64_t k = first; k <= final; ++k)
    DrawLine(canvas, run.x0 + k * run.stepX, run.y0 + k * run.stepY, run.x1 + k * run.stepX,
             run.y1 + k * run.stepY, run.color);
}

bool Record::SameInEveryRow(const Step& step, const Canvas& canvas) const {
  if (step.kind != Step::Kind::Lines) return false;
  const LineRun& run = lineRuns_[step.index];
  const auto [first, final] = LinesMeeting(run, canvas);
  int64_t top = 0, bottom = 0;
  return first > final ||
         (Upright(run, top, bottom) && top <= canvas.top && bottom >= canvas.bottom);
}

void Record::ReplayOnWhite(const Canvas& canvas, Glyphs& glyphs) const {
  size_t same = 0;
  while (same < steps_.size() && SameInEveryRow(steps_[same], canvas)) ++same;
  const int64_t rows = canvas.TileY(canvas.bottom), columns = canvas.TileX(canvas.right);
  Canvas firstRow = canvas;
  firstRow.bottom = canvas.top + 1;
  if (same == 0 || rows < 2 || firstRow.TileY(firstRow.bottom) < 1) {
    FillWhite(canvas);
    Replay(canvas, glyphs);
    return;
  }
  // The first row of device pixels drawn and copied to the others; the rows
  // of the canvas's first row of pixels after its first are drawn for nothing
  // and copied over.
  Fill(canvas.pixels, canvas.pixels + columns, kWhite);
  for (size_t i = 0; i < same; ++i) ReplayLines(lineRuns_[steps_[i].index], firstRow);
  if (StampRows(canvas, same, glyphs)) return;
  for (int64_t y = 1; y < rows; ++y)
    std::memcpy(canvas.pixels + y * canvas.stride, canvas.pixels,
                static_cast<size_t>(columns) * sizeof(Color));
  ReplaySteps(same, canvas, glyphs);
}

void Record::ReplayText(const TextBlock& block, const Canvas& canvas, Glyphs& glyphs) const {
  const TextStyle& style = *styles_[block.style];
  const std::array<TextCell, 256>& cells = glyphs.Cells(style.bold);
  const TextCell largest = glyphs.Largest(style.bold);
  GlyphFace& face = glyphs.Face(style.bold, canvas.identity ? 1 : canvas.scaleX);
  const int64_t rows =
      block.regular ? static_cast<int64_t>(block.rows) : int64_t{runs_[block.endRun - 1].row} + 1;
  const auto [firstRow, finalRow] = StepsMeeting(
      block.y, block.y + largest.height - 1, block.rowPitch, canvas.top, canvas.bottom - 1, rows);
  if (firstRow > finalRow) return;
  if (block.regular) {
    for (int64_t r = firstRow; r <= finalRow; ++r) {
      const uint64_t count = r == rows - 1 ? block.lastCount : block.width;
      DrawRow(block, r, 0, count, block.firstByte + r * block.width, canvas, largest, cells, face);
    }
    // The row below is the next canvas's, as a view is painted: its bytes
    // are fetched from memory meanwhile.
    if (const int64_t below = finalRow + 1; below < rows) {
      const auto [first, final] = StepsMeeting(
          block.x, block.x + largest.width - 1, block.pitch, canvas.left, canvas.right - 1,
          static_cast<int64_t>(below == rows - 1 ? block.lastCount : block.width));
      if (first <= final)
        PrefetchBytes(block.firstByte + below * block.width + first,
                      block.firstByte + below * block.width + final);
    }
    return;
  }
  // The first run in a row that meets the canvas.
  uint64_t low = block.firstRun, high = block.endRun;
  while (low < high) {
    const uint64_t middle = low + (high - low) / 2;
    if (runs_[middle].row < firstRow)
      low = middle + 1;
    else
      high = middle;
  }
  for (uint64_t i = low; i < block.endRun && runs_[i].row <= finalRow; ++i) {
    const TextRun& run = runs_[i];
    DrawRow(block, run.row, run.column, run.count, block.firstByte + run.first, canvas, largest,
            cells, face);
  }
}

void Record::PrefetchBytes(uint64_t first, uint64_t final) const {
  constexpr uint64_t kLine = 64;  // bytes the processor fetches at once
  for (uint64_t i = first; i < final; i += kLine) __builtin_prefetch(&bytes_[i]);
  __builtin_prefetch(&bytes_[final]);
}

void Record::DrawRow(const TextBlock& block, int64_t row, int64_t column, uint64_t count,
                     uint64_t firstByte, const Canvas& canvas, TextCell largest,
                     const std::array<TextCell, 256>& cells, GlyphFace& face) const {
  const TextStyle& style = *styles_[block.style];
  const int64_t x = block.x + column * block.pitch, y = block.y + row * block.rowPitch;
  const auto [first, final] = StepsMeeting(x, x + largest.width - 1, block.pitch, canvas.left,
                                           canvas.right - 1, static_cast<int64_t>(count));
  const CellRows rows = RowsOfCells(canvas, y, largest.height);
  for (int64_t k = first; k <= final; ++k) {
    const unsigned char byte = bytes_[firstByte + k];
    DrawCellIn(canvas, rows, cells[byte], face.Ink(byte), style.colorOf[byte], x + k * block.pitch);
  }
}

Record::Stamps& Record::StampsOn(const Color* base, const GlyphFace& face, uint32_t style,
                                 int64_t pitch, int32_t height) const {
  for (const auto& stamps : stamps_)
    if (stamps->face == &face && stamps->style == style && stamps->pitch == pitch &&
        stamps->height == height && std::equal(base, base + pitch, stamps->base.begin()))
      return *stamps;
  auto made = std::make_unique<Stamps>(
      Stamps{&face, style, pitch, height, std::vector<Color>(base, base + pitch), {}, {}});
  made->first.fill(-1);
  stamps_.push_back(std::move(made));
  return *stamps_.back();
}

void Record::MakeStamp(Stamps& stamps, unsigned char byte, TextCell cell, GlyphFace& face) const {
  const GlyphInk& ink = face.Ink(byte);
  const Color other = kWhite ^ styles_[stamps.style]->colorOf[byte];
  const int64_t pitch = stamps.pitch, width = std::min<int64_t>(cell.width, pitch);
  const size_t at = stamps.pixels.size();
  stamps.pixels.resize(at + static_cast<size_t>(stamps.height * pitch));
  for (int64_t dy = 0; dy < stamps.height; ++dy) {
    Color* row = stamps.pixels.data() + at + dy * pitch;
    std::copy(stamps.base.begin(), stamps.base.end(), row);
    for (int64_t i = 0; i < width; ++i)
      row[i] = i < ink.width && dy < ink.height ? kWhite ^ (other & ink.mask[dy * ink.width + i])
                                                : kWhite;
  }
  stamps.first[byte] = static_cast<int32_t>(at);
}

bool Record::StampRows(const Canvas& canvas, size_t same, Glyphs& glyphs) const {
  if (!canvas.identity || canvas.TileX(canvas.left) != 0 || canvas.TileY(canvas.top) != 0)
    return false;
  // Lines across the canvas first, then text of one block meeting it.
  constexpr size_t kMostRuns = 8;
  const LineRun* across[kMostRuns];
  size_t runs = 0, i = same;
  for (; i < steps_.size() && steps_[i].kind == Step::Kind::Lines; ++i) {
    const LineRun& run = lineRuns_[steps_[i].index];
    const auto [first, final] = LinesMeeting(run, canvas);
    if (first > final) continue;
    if (runs == kMostRuns || !Across(run.x0, run.y0, run.x1, run.y1, run.stepX, canvas))
      return false;
    across[runs++] = &run;
  }
  StampedText text{};
  for (; i < steps_.size(); ++i) {
    const Step& step = steps_[i];
    if (step.kind == Step::Kind::Lines) {
      const auto [first, final] = LinesMeeting(lineRuns_[step.index], canvas);
      if (first <= final) return false;
      continue;
    }
    const TextBlock& block = blocks_[step.index];
    const int64_t height = glyphs.Largest(styles_[block.style]->bold).height;
    const int64_t rows =
        block.regular ? static_cast<int64_t>(block.rows) : int64_t{runs_[block.endRun - 1].row} + 1;
    const auto [first, final] = StepsMeeting(block.y, block.y + height - 1, block.rowPitch,
                                             canvas.top, canvas.bottom - 1, rows);
    if (first > final) continue;
    if (text.block) return false;
    text.block = &block;
  }
  if (text.block && !StampedCells(canvas, glyphs, text)) return false;
  // A map's few bases and styles; a tile makes at most one set of stamps
  // more than it has lines across.
  constexpr size_t kMostKept = 16;
  if (stamps_.size() >= kMostKept) stamps_.clear();
  const int64_t rows = canvas.TileY(canvas.bottom), columns = canvas.TileX(canvas.right);
  const Color* firstRow = canvas.pixels;
  Stamps* onFirst = nullptr;
  Stamps* onFill = nullptr;
  Color lastFill = 0;
  std::vector<Color> fillBase;
  // Row 0 last: it is the others' base until then.
  for (int64_t y = rows > 1 ? 1 : 0;; y = y + 1 < rows ? y + 1 : 0) {
    const int64_t pictureY = canvas.top + y;
    // The row's base: the first row's, or the colour of the last line across it.
    bool first = true;
    Color fill = 0;
    for (size_t k = 0; k < runs; ++k) {
      const LineRun& run = *across[k];
      const int64_t dy = pictureY - run.y0;
      if (run.stepY == 0
              ? dy == 0
              : dy % run.stepY == 0 && dy / run.stepY >= 0 && dy / run.stepY < run.count) {
        first = false;
        fill = run.color;
      }
    }
    Color* out = canvas.pixels + y * canvas.stride;
    const TextBlock* block = text.block;
    int64_t textRow = -1, dy = 0;
    if (block && pictureY >= block->y) {
      textRow = block->rowPitch > 0 ? (pictureY - block->y) / block->rowPitch : 0;
      dy = pictureY - block->y - textRow * block->rowPitch;
      if (textRow >= static_cast<int64_t>(block->rows) || dy >= text.largest.height) textRow = -1;
    }
    if (textRow < 0) {
      if (!first)
        Fill(out, out + columns, fill);
      else if (y != 0)
        std::memcpy(out, firstRow, static_cast<size_t>(columns) * sizeof(Color));
    } else {
      Stamps* stamps = onFirst;
      if (first && !onFirst) {
        stamps = onFirst = &StampsOn(firstRow + text.wholeX, *text.face, block->style, block->pitch,
                                     text.largest.height);
      } else if (!first) {
        if (!onFill || lastFill != fill) {
          fillBase.assign(static_cast<size_t>(block->pitch), fill);
          onFill = &StampsOn(fillBase.data(), *text.face, block->style, block->pitch,
                             text.largest.height);
          lastFill = fill;
        }
        stamps = onFill;
      }
      StampRow(canvas, y, first ? firstRow : nullptr, fill, text, textRow, dy, *stamps);
    }
    if (y == 0) break;
  }
  return true;
}

bool Record::StampedCells(const Canvas& canvas, Glyphs& glyphs, StampedText& text) const {
  const TextBlock& block = *text.block;
  const TextStyle& style = *styles_[block.style];
  text.largest = glyphs.Largest(style.bold);
  const int64_t pitch = block.pitch;
  // Cells side by side and rows apart, whole cells in one row of the
  // canvas; a pitch no wider than a map's cells by far, so that the stamps
  // stay few.
  constexpr int64_t kWidestPitch = 64;
  if (!block.regular || pitch < std::max(text.largest.width, 4) || pitch > kWidestPitch ||
      text.largest.height <= 0 || (block.rows > 1 && block.rowPitch < text.largest.height))
    return false;
  text.cells = &glyphs.Cells(style.bold);
  text.face = &glyphs.Face(style.bold, 1);
  const auto width = static_cast<int64_t>(block.width);
  std::tie(text.first, text.final) =
      StepsMeeting(block.x, block.x + pitch - 1, pitch, canvas.left, canvas.right - 1, width);
  text.wholeFirst = std::max(text.first, -FloorDiv(block.x - canvas.left, pitch));
  text.wholeFinal = std::min(text.final, FloorDiv(canvas.right - pitch - block.x, pitch));
  if (text.wholeFirst > text.wholeFinal) return false;
  text.wholeX = block.x + text.wholeFirst * pitch - canvas.originX;
  // The first row the same under every cell, as far as the canvas shows them.
  const Color* firstRow = canvas.pixels;
  const int64_t from = std::max(block.x + text.first * pitch, canvas.left) - canvas.originX,
                to = std::min(block.x + (text.final + 1) * pitch, canvas.right) - canvas.originX;
  if (std::memcmp(firstRow + from + pitch, firstRow + from,
                  static_cast<size_t>(to - from - pitch) * sizeof(Color)) != 0)
    return false;
  // The rows below are the next canvas's, as a view is painted: their bytes
  // are fetched from memory meanwhile.
  const auto textRows = static_cast<int64_t>(block.rows);
  const int64_t below =
      block.rowPitch > 0 ? FloorDiv(canvas.bottom - 1 - block.y, block.rowPitch) + 1 : textRows;
  for (int64_t row = std::max<int64_t>(below, 0); row < std::min(below + 2, textRows); ++row) {
    const int64_t count = static_cast<int64_t>(row == textRows - 1 ? block.lastCount : width);
    if (std::min(text.final, count - 1) >= text.first)
      PrefetchBytes(block.firstByte + row * block.width + text.first,
                    block.firstByte + row * block.width + std::min(text.final, count - 1));
  }
  return true;
}

void Record::StampRow(const Canvas& canvas, int64_t y, const Color* base, Color fill,
                      StampedText& text, int64_t row, int64_t dy, Stamps& stamps) const {
  const TextBlock& block = *text.block;
  const int64_t columns = canvas.TileX(canvas.right), pitch = block.pitch;
  Color* out = canvas.pixels + y * canvas.stride;
  auto writeBase = [&](int64_t from, int64_t to) {
    if (from >= to) return;
    if (!base)
      Fill(out + from, out + to, fill);
    else if (y != 0)
      std::memcpy(out + from, base + from, static_cast<size_t>(to - from) * sizeof(Color));
  };
  const auto count = static_cast<int64_t>(
      row == static_cast<int64_t>(block.rows) - 1 ? block.lastCount : block.width);
  const int64_t first = text.first, final = std::min(text.final, count - 1);
  if (first > final) {
    writeBase(0, columns);
    return;
  }
  const uint64_t firstByte = block.firstByte + static_cast<uint64_t>(row) * block.width;
  // Where each cell's stamp is, worked out once for the rows of a text row.
  if (text.row != row || text.stamps != &stamps) {
    text.row = row;
    text.stamps = &stamps;
    stampAt_.resize(static_cast<size_t>(final - first + 1));
    for (int64_t k = first; k <= final; ++k) {
      const unsigned char byte = bytes_[firstByte + static_cast<uint64_t>(k)];
      if (stamps.first[byte] < 0) [[unlikely]]
        MakeStamp(stamps, byte, (*text.cells)[byte], *text.face);
      stampAt_[static_cast<size_t>(k - first)] = stamps.first[byte];
    }
  }
  const Color* pixels = stamps.pixels.data() + dy * pitch;
  const int64_t x = block.x - canvas.originX;  // cell 0's first column in the tile
  writeBase(0, std::max<int64_t>(x + first * pitch, 0));
  // The cells the canvas's edges cut, a part of their stamp each.
  auto part = [&](int64_t k) {
    const int64_t from = std::max<int64_t>(x + k * pitch, 0),
                  to = std::min(x + (k + 1) * pitch, columns);
    std::memcpy(out + from,
                pixels + stampAt_[static_cast<size_t>(k - first)] + (from - x - k * pitch),
                static_cast<size_t>(to - from) * sizeof(Color));
  };
  int64_t wholeFirst = std::max(first, text.wholeFirst),
          wholeFinal = std::min(final, text.wholeFinal);
  if (wholeFirst > wholeFinal) wholeFirst = final + 1, wholeFinal = final;
  for (int64_t k = first; k < wholeFirst; ++k) part(k);
  if (wholeFirst <= wholeFinal)
    CopyStamps(out + x + wholeFirst * pitch, pixels, stampAt_.data() + (wholeFirst - first),
               wholeFinal - wholeFirst + 1, pitch);
  for (int64_t k = std::max(wholeFinal + 1, first); k <= final; ++k) part(k);
  writeBase(std::min(x + (final + 1) * pitch, columns), columns);
}
