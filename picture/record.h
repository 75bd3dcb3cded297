#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "picture/cell_bytes.h"
#include "picture/color.h"
#include "picture/glyphs.h"
#include "picture/raster.h"
#include "system/chunks.h"

// A font of the record's text: its weight and the colour of each byte.
struct TextStyle {
  bool bold;
  std::array<Color, 256> colorOf;
};

// What was drawn on a picture, in drawing order, as plain values: lines, where
// lines that repeat at a fixed offset are kept as one run, and text cells.
// Cells at a fixed pitch in rows at a fixed pitch keep only their bytes (a
// map's rows of characters: the cells' places and colours follow from the
// row and the byte); rows that start and end where they will keep a small
// record of their own. Played back, the record draws again, in its order,
// what touches a canvas.
//
//   steps_     | Lines 0 | Text 0 | Lines 1 | ...    what was drawn, in order
//   lineRuns_  | x0 y0 x1 y1 step count colour | ...
//   blocks_    | x y pitch rowPitch style, rows of `width` cells | or runs_ ...
//   runs_      | row column count first | ...       rows that start and end elsewhere
//   cells_     the cells' bytes, in blocks of 1024 cells (a row of a map in
//              one or more, or many rows in one), each kept the smallest way:
//     index    | 4 × start + kind | 4 × start + kind | ...   one entry a block,
//              block k's at k: cell c is in block c / 1024, found at once
//     packed   | X 38 . 0 X 38 : 1 ... | . : C S X ... (16) codes (512) | S X : ... (1024) |
//               runs: (byte, length − 1)  palette, then 4 bits a cell      plain bytes where
//               pairs, where they are     (4 bytes and 2 bits a cell for   nothing else is
//               the fewest bytes          4 bytes or fewer; see            smaller
//                                         cell_blocks.h)
//              a block lies in one 2 MiB chunk (the first starts small)
//     open     | the last block's cells, plain, until it is full |
//
// A map of land crossed by roads keeps about a tenth of a byte a cell; one of
// the legend's characters at random about half a byte (a quarter where a
// block has no more than 4 of them); one whose characters change among more
// than 16 a byte a cell; never more than a byte a cell and 8 bytes of index
// a block (see CellBytes). Appending a cell costs less than an instruction
// (runs are counted and codes found 16 cells at a time); a cell is decoded
// only when it is played back.
//
// Memory is checked as the record grows, a chunk at a time (ChunkAllowance).
// When it cannot be had, a call throws Failure("Out of system resources") or
// std::bad_alloc and the record is fit only to be cleared.
class Record {
 public:
  Record() : runs_(allowance_), cells_(allowance_) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Forgets what was drawn, keeping its chunks of memory for what comes next
  // (see ExpectMap).
  void Clear();
  // Forgets what was drawn and gives all its memory back.
  void Release();
  uint64_t Bytes() const;  // held, chunks kept for reuse among them
  // Whether memory for text cells is held, kept from a picture before.
  bool HoldsCells() const { return cells_.bytes() > 0; }
  // What comes next is a map's grid and the text of a map file of
  // `fileBytes` bytes, mapWidth by mapHeight cells: of the memory kept, what
  // that cannot need (see BytesForMap) is given back, now and as the text
  // comes.
  void ExpectMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight);
  // At most what a map's record costs (Bytes() after it is drawn on a
  // released record): its grid, and the text of a map file of `fileBytes`
  // bytes, mapWidth by mapHeight cells (see Drawing::RequireRoomForMapText).
  static uint64_t BytesForMap(uint64_t fileBytes, int32_t mapWidth, int32_t mapHeight);

  void AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Color color);
  // AddLine of lines k = 0 .. count − 1 from (x0, y0) + k × step to
  // (x1, y1) + k × step, the step not (0, 0).
  void AddLines(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t stepX, int64_t stepY,
                int64_t count, Color color);

  uint32_t AddStyle(const TextStyle& style);
  // Cells of the bytes in the style, the i-th with its top-left corner at
  // (x + i × pitch, y), pitch > 0. Their size is the glyphs' when they are
  // played back.
  void AddText(int64_t x, int64_t y, int32_t pitch, std::string_view bytes, uint32_t style);
  // AddText of each `rowLength` bytes in turn, the k-th at (x, y + k × rowPitch).
  void AddRows(int64_t x, int64_t y, int32_t pitch, int64_t rowPitch, uint64_t rowLength,
               std::string_view bytes, uint32_t style);

  // Draws again, in their order, the lines and cells that touch the canvas.
  void Replay(const Canvas& canvas, Glyphs& glyphs) const;
  // The same on the canvas made white first. What is drawn first and is the
  // same in every row of the canvas (upright lines through all of it, as a
  // map's cell lines are) is drawn on its first row and copied to the others.
  void ReplayOnWhite(const Canvas& canvas, Glyphs& glyphs) const;

 private:
  // Lines k = 0 .. count − 1, line k running from (x0, y0) + k × step towards
  // (x1, y1) + k × step, in this order and in one colour.
  struct LineRun {
    int64_t x0, y0, x1, y1;
    int64_t stepX, stepY;
    int64_t count;
    Color color;
  };

  // Cells of one style on a lattice: the cell in column c and row r (both
  // may be negative) has its top-left corner at (x + c × pitch, y + r × rowPitch).
  struct TextBlock {
    int64_t x, y;
    int64_t pitch;
    int64_t rowPitch = 0;  // 0 while every cell is in row 0
    uint32_t style;
    bool regular = true;
    // Regular: rows 0 .. rows − 1 of `width` cells each, from column 0 on;
    // the last row has lastCount cells (while there is one row, all of them).
    uint64_t width = 0, rows = 1, lastCount = 0;
    // Else runs firstRun .. endRun − 1, their rows never decreasing.
    uint64_t firstRun = 0, endRun = 0;
    uint64_t firstByte = 0, byteCount = 0;  // of the bytes, in drawing order
  };

  // Cells column .. column + count − 1 of a row of a block, their bytes from
  // the block's byte `first` on.
  struct TextRun {
    uint32_t row;
    int32_t column;
    uint32_t count;
    uint32_t first;
  };

  struct Step {
    enum class Kind { Lines, Text } kind;
    size_t index;  // into lineRuns_ or blocks_
  };

  // Where a cell at (x, y) is on the block's lattice; false when it is not
  // on it or lies in a row above the block's last. A row pitch the block
  // does not know yet is given as found.
  bool Place(const TextBlock& block, int64_t x, int64_t y, int64_t& row, int64_t& column,
             int64_t& rowPitch) const;
  static bool ContinuesRegular(TextBlock& block, int64_t row, int64_t column, uint64_t count);
  void AddRun(TextBlock& block, int64_t row, int64_t column, uint64_t count);
  // A block like `block` with no cells yet, after the `appended` bytes just
  // appended, which are its first.
  TextBlock& NewBlock(const TextBlock& block, uint64_t appended);

  // The lines k of the run, first <= k <= final, that meet the canvas.
  static std::pair<int64_t, int64_t> LinesMeeting(const LineRun& run, const Canvas& canvas);
  // Whether the run's lines are upright side by side, all of them lighting
  // rows top .. bottom − 1.
  static bool Upright(const LineRun& run, int64_t& top, int64_t& bottom);
  // Whether the step draws the same in every row of the canvas (or nothing).
  bool SameInEveryRow(const Step& step, const Canvas& canvas) const;
  void ReplaySteps(size_t from, const Canvas& canvas, Glyphs& glyphs) const;
  void ReplayLines(const LineRun& run, const Canvas& canvas) const;
  void ReplayText(const TextBlock& block, const Canvas& canvas, Glyphs& glyphs) const;
  void DrawRow(const TextBlock& block, int64_t row, int64_t column, uint64_t count,
               uint64_t firstByte, const Canvas& canvas, TextCell largest,
               const std::array<TextCell, 256>& cells, GlyphFace& face) const;

  std::vector<Step> steps_;
  std::vector<LineRun> lineRuns_;
  std::vector<TextBlock> blocks_;
  std::vector<std::unique_ptr<TextStyle>> styles_;
  ChunkAllowance allowance_;
  Chunks<TextRun> runs_;
  CellBytes cells_;
};
