#include "picture/record.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

uint64_t InChunks(uint64_t bytes) {
  return (bytes + kChunkBytes - 1) / kChunkBytes * kChunkBytes;
}

// A vector's memory kept by Clear for what comes next, at most.
constexpr size_t kKeptVectorBytes = size_t{64} << 10;

template <class T>
void ClearKeepingLittle(std::vector<T>& vector) {
  if (vector.capacity() * sizeof(T) > kKeptVectorBytes)
    std::vector<T>().swap(vector);
  else
    vector.clear();
}

// The cells of the text of a map file of `fileBytes` bytes, mapWidth by
// mapHeight cells, at most, and the TextRuns they take at most.
struct MapText {
  uint64_t characters, textRuns;
};

MapText MostTextOfMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  // A cell a character: no more cells than the file has bytes, nor than the
  // picture's rows have cells.
  const auto columns = static_cast<uint64_t>(mapWidth) + 1,
             rows = static_cast<uint64_t>(std::max(mapHeight, 0));
  const uint64_t characters = std::min(fileBytes, columns * rows);
  // A run of cells in a row begins where a line or a row does: at most twice
  // a run a row. Rows of cells that start and end where a block's rows do
  // cost nothing of their own; the others a TextRun each, and one more for
  // each block of 4 GiB of text and the few where a block begins.
  const uint64_t runs = std::min(characters, 2 * rows);
  return {characters, runs + characters / UINT32_MAX + 4};
}

}  // namespace

void Record::Clear() {
  ClearKeepingLittle(steps_);
  ClearKeepingLittle(lineRuns_);
  ClearKeepingLittle(blocks_);
  ClearKeepingLittle(styles_);
  runs_.clear();
  cells_.clear();
  allowance_.Reset();
}

void Record::Release() {
  Clear();
  // The vectors' memory too, so that nothing is left held.
  std::vector<Step>().swap(steps_);
  std::vector<LineRun>().swap(lineRuns_);
  std::vector<TextBlock>().swap(blocks_);
  std::vector<std::unique_ptr<TextStyle>>().swap(styles_);
  runs_.Release();
  cells_.Release();
}

uint64_t Record::Bytes() const {
  return steps_.capacity() * sizeof(Step) + lineRuns_.capacity() * sizeof(LineRun) +
         blocks_.capacity() * sizeof(TextBlock) + styles_.capacity() * sizeof(styles_[0]) +
         styles_.size() * sizeof(TextStyle) + runs_.bytes() + cells_.bytes();
}

void Record::ExpectMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  const MapText text = MostTextOfMap(fileBytes, mapWidth, mapHeight);
  const uint64_t held = Bytes();
  runs_.KeepAtMost(text.textRuns * sizeof(TextRun));
  cells_.ExpectAtMost(text.characters);
  // After a larger map, what the heap holds free of it goes back as well.
  if (Bytes() < held) GiveBackFreeHeap();
}

uint64_t Record::BytesForMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight) {
  const MapText text = MostTextOfMap(fileBytes, mapWidth, mapHeight);
  // The grid is a handful of line runs.
  constexpr uint64_t kLinesAndStyles = uint64_t{64} << 10;
  return CellBytes::BytesFor(text.characters) + InChunks(text.textRuns * sizeof(TextRun)) +
         kLinesAndStyles;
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

bool Record::Place(const TextBlock& block, int64_t x, int64_t y, int64_t& row, int64_t& column,
                   int64_t& rowPitch) const {
  const int64_t dx = x - block.x, dy = y - block.y;
  if (dx % block.pitch != 0) return false;
  column = dx / block.pitch;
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
  made.firstByte = cells_.size() - appended;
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
  // Cells join the open block only in its style and at its pitch.
  if (open && (open->style != style || open->pitch != pitch)) open = nullptr;
  // A map's rows: the row goes on, or the next row begins, at the block's pitches.
  if (open && open->regular && open->rows > 1) {
    const auto lastRow = static_cast<int64_t>(open->rows) - 1;
    const bool goesOn = x == open->x + static_cast<int64_t>(open->lastCount) * open->pitch &&
                        y == open->y + lastRow * open->rowPitch &&
                        open->lastCount + count <= open->width;
    const bool nextRow = x == open->x && y == open->y + (lastRow + 1) * open->rowPitch &&
                         open->lastCount == open->width && count <= open->width;
    if (goesOn || nextRow) {
      cells_.Append(reinterpret_cast<const unsigned char*>(bytes.data()), count);
      if (nextRow) {
        ++open->rows;
        open->lastCount = 0;
      }
      open->lastCount += count;
      open->byteCount += count;
      return;
    }
  }
  int64_t row = 0, column = 0, rowPitch = 0;
  const bool placed =
      open && open->byteCount + count <= UINT32_MAX && Place(*open, x, y, row, column, rowPitch);
  // The bytes first: when their memory cannot be had, nothing else has changed.
  cells_.Append(reinterpret_cast<const unsigned char*>(bytes.data()), count);
  if (!placed) {
    open = &NewBlock({.x = x, .y = y, .pitch = pitch, .style = style}, count);
    open->width = open->lastCount = count;
    open->byteCount = count;
    return;
  }
  if (open->regular) {
    TextBlock moved = *open;
    moved.rowPitch = rowPitch;
    if (ContinuesRegular(moved, row, column, count)) {
      moved.byteCount += count;
      *open = moved;
      return;
    }
    // A row that starts or ends elsewhere: the rest of the block's cells in runs.
    open = &NewBlock(moved, count);
    open->regular = false;
  } else {
    open->rowPitch = rowPitch;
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
        open->pitch == pitch && open->rowPitch == rowPitch && open->width == rowLength &&
        open->lastCount == rowLength &&
        rowY == open->y + static_cast<int64_t>(open->rows) * rowPitch) {
      const uint64_t count = (rows - k) * rowLength;
      cells_.Append(reinterpret_cast<const unsigned char*>(bytes.data()) + k * rowLength, count);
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
        cells_.Prefetch(block.firstByte + below * block.width + first,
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

void Record::DrawRow(const TextBlock& block, int64_t row, int64_t column, uint64_t count,
                     uint64_t firstByte, const Canvas& canvas, TextCell largest,
                     const std::array<TextCell, 256>& cells, GlyphFace& face) const {
  const TextStyle& style = *styles_[block.style];
  const int64_t x = block.x + column * block.pitch, y = block.y + row * block.rowPitch;
  const auto [first, final] = StepsMeeting(x, x + largest.width - 1, block.pitch, canvas.left,
                                           canvas.right - 1, static_cast<int64_t>(count));
  const CellRows rows = RowsOfCells(canvas, y, largest.height);
  // The cells a block of cells at a time, decoded where they are kept as runs.
  unsigned char buffer[CellBytes::kBlockCells];
  for (int64_t k = first; k <= final;) {
    const auto n = std::min<int64_t>(final - k + 1, CellBytes::kBlockCells);
    const unsigned char* bytes =
        cells_.Cells(firstByte + static_cast<uint64_t>(k), static_cast<uint64_t>(n), buffer);
    for (int64_t i = 0; i < n; ++i, ++k)
      DrawCellIn(canvas, rows, cells[bytes[i]], face.Ink(bytes[i]), style.colorOf[bytes[i]],
                 x + k * block.pitch);
  }
}
