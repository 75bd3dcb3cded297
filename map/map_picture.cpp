#include "map/map_picture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "map/map_state.h"

namespace {

// How many of the grid's lines are drawn between two turns.
constexpr int64_t kLinesATurn = 65536;

// Line i's turn comes before it when i is a multiple of kLinesATurn: the
// first line of lines i .. last that has one after line i, or last + 1.
int64_t NextTurn(int64_t i, int64_t last) {
  return std::min<int64_t>((i / kLinesATurn + 1) * kLinesATurn, last + 1);
}

// The last row whose text top, CellSize × row − 15, fits the 32-bit counters.
constexpr int64_t kLastRow = (int64_t{INT32_MAX} + 15) / CellSize;

// A table rather than tests: map characters come in no order a branch could
// learn, and this runs for every one of them.
constexpr std::array<Color, 256> kColorOf = [] {
  std::array<Color, 256> colors{};
  colors.fill(kBlack);
  colors['.'] = kRed;
  colors[':'] = kGreen;
  return colors;
}();

// The text runs through the cells as one stream of steps, a line's lead-in
// and then each of its characters, cut into rows of MapWidth + 1 columns:
// step s lands at column s mod (MapWidth + 1) of row 1 + s div (MapWidth + 1).
// The cursor fields tell where the next step lands, as a count of the steps
// already taken.
int64_t StepsTaken(const MapState& m) {
  return (int64_t{m.CursorRow} - 1) * (int64_t{m.MapWidth} + 1) + m.CursorColumn;
}

// The cursor stops at the last step that keeps its row's text top and its
// column within 32 bits. Where it stops, nothing can be seen any more: a row
// that far down lies below every picture (at most INT32_MAX pixels high), and
// a column that far right needs a MapWidth of INT32_MAX, whose picture is too
// wide to be made.
int64_t LastStep(int32_t mapWidth) {
  return mapWidth == INT32_MAX ? int64_t{INT32_MAX} : kLastRow * (int64_t{mapWidth} + 1);
}

// Puts the cursor fields where `steps` steps, at least one, have left them:
// just after the last step's column, in its row.
void SetCursor(MapState& m, int64_t steps) {
  const int64_t columns = int64_t{m.MapWidth} + 1;
  const int64_t row = 1 + (steps - 1) / columns;
  m.CursorColumn = static_cast<int32_t>((steps - 1) % columns + 1);
  m.CursorRow = static_cast<int32_t>(row);
  m.TextTop = static_cast<int32_t>(CellSize * row - 15);
}

// Draws `text` in one row from `column` on, one character a column, each in
// the map's style (bold, in its colour) on its own white cell. Characters whose cells start beyond
// the 32-bit counters lie outside every picture and are left out.
void DrawRun(Drawing& picture, TextStyleId style, int64_t column, int32_t top,
             std::string_view text) {
  const int64_t x = CellSize * column - 12;
  const int64_t fitting = x > INT32_MAX ? 0 : (int64_t{INT32_MAX} - x) / CellSize + 1;
  text = text.substr(0, static_cast<size_t>(std::min<int64_t>(fitting, text.size())));
  if (text.empty()) return;
  picture.TextOutEach(static_cast<int32_t>(x), top, CellSize, text, style);
}

// Draws the characters of `text` as the steps from `first` on, one call for
// each row they cross. Text whose top is at or below the picture's bottom
// edge cannot be seen, nor can any after it: rows only grow.
void DrawSteps(Drawing& picture, TextStyleId style, int32_t mapWidth, int64_t first,
               std::string_view text) {
  const int64_t columns = int64_t{mapWidth} + 1;
  const int64_t bottom = picture.Height();
  for (size_t done = 0; done < text.size();) {
    const int64_t step = first + static_cast<int64_t>(done);
    const int64_t top = CellSize * (1 + step / columns) - 15;
    if (top >= bottom) return;
    const int64_t column = step % columns;
    const auto count = static_cast<size_t>(std::min<int64_t>(columns - column, text.size() - done));
    DrawRun(picture, style, column, static_cast<int32_t>(top), text.substr(done, count));
    done += count;
  }
}

// Lines of MapWidth characters at most this long are drawn many at a time
// where they fill their rows (see DrawWholeRows); for longer ones a call per
// line costs little beside their characters.
constexpr int32_t kShortLine = 64;

// A line of exactly MapWidth characters whose lead-in is at a row's column 0
// fills that row, so the next line's lead-in begins the next row. The lines
// of that kind the file's buffer holds, one after another, are drawn in one
// call, as DrawSteps would draw each, and the cursor and LineText left as
// after the last of them.
void DrawWholeRows(Drawing& picture, TextStyleId style, MapState& m, int64_t& steps, int64_t last,
                   std::string& rows) {
  const int64_t columns = int64_t{m.MapWidth} + 1;
  if (m.MapWidth > kShortLine || steps % columns != 0) return;
  rows.clear();
  const auto width = static_cast<size_t>(m.MapWidth);
  const size_t taken =
      TakeEvenLines(m.InputFile, width, static_cast<size_t>((last - steps) / columns), rows);
  if (taken == 0) return;
  const int64_t top = CellSize * (1 + steps / columns) - 15;
  // Rows whose text top is at or below the picture's bottom edge cannot be seen.
  const int64_t seen = std::clamp<int64_t>((picture.Height() - top + CellSize - 1) / CellSize, 0,
                                           static_cast<int64_t>(taken));
  if (seen > 0 && width > 0)
    picture.TextOutRows(CellSize - 12, static_cast<int32_t>(top), CellSize, CellSize, width,
                        std::string_view(rows).substr(0, static_cast<size_t>(seen) * width), style);
  steps += static_cast<int64_t>(taken) * columns;
  SetCursor(m, steps);
  m.LineText.assign(rows, (taken - 1) * width, width);
}

}  // namespace

void DrawGrid(Drawing& picture, const Turn& turn) {
  const MapState& m = mapState;
  Drawing& p = picture;
  p.SetSize(int64_t{CellSize} * m.MapWidth, int64_t{CellSize} * m.MapHeight);
  // A map whose text cannot be held fails here, before anything is drawn, as
  // one whose picture is too large to be made does.
  p.RequireRoomForMapText(static_cast<uint64_t>(m.InputFile.consumed), m.MapWidth, m.MapHeight);
  // Both sides fit 32 bits now that the picture is made.
  const int32_t w = p.Width(), h = p.Height();
  p.MoveTo(0, 0);
  p.SetPenColor(kWhite);
  // These strokes whiten the picture, which a new one is already: on it, as
  // on a picture with no width, they change no pixel, however many.
  for (int64_t i = 1; w > 0 && !p.AllWhite() && i <= h; ++i) {
    if (i % kLinesATurn == 0 && turn) turn(ProgressOf(m.InputFile));
    p.LineTo(w, static_cast<int32_t>(i));
    p.MoveTo(0, static_cast<int32_t>(i));
  }
  p.SetPenColor(kBlack);
  p.MoveTo(0, 0);
  p.LineTo(w - 1, 0);
  p.LineTo(w - 1, h);
  p.MoveTo(w - 1, h - 1);
  p.LineTo(0, h - 1);
  p.LineTo(0, 0);
  // Column lines, and then row lines across (those across no width draw
  // nothing either), are drawn together, up to each turn.
  for (int64_t i = 1; i <= m.MapWidth;) {
    if (i % kLinesATurn == 0 && turn) turn(ProgressOf(m.InputFile));
    const int64_t nextTurn = NextTurn(i, m.MapWidth);
    p.LinesDown(static_cast<int32_t>(CellSize * i), CellSize, 0, h, nextTurn - i);
    i = nextTurn;
  }
  for (int64_t i = 1; w > 0 && i <= m.MapHeight;) {
    if (i % kLinesATurn == 0 && turn) turn(ProgressOf(m.InputFile));
    const int64_t nextTurn = NextTurn(i, m.MapHeight);
    p.LinesAcross(0, w, static_cast<int32_t>(CellSize * i), CellSize, nextTurn - i);
    i = nextTurn;
  }
}

void DrawMapText(Drawing& picture, const Turn& turn) {
  MapState& m = mapState;
  OpenForReading(m.InputFile);
  ClosedOnFailure closer(m.InputFile);
  const TextStyleId style = picture.RegisterStyle(true, kColorOf);
  const int64_t last = LastStep(m.MapWidth);
  int64_t steps = StepsTaken(m);
  bool firstPiece = true;
  std::string rows;  // the characters of the lines DrawWholeRows draws together
  const std::function<bool(std::string_view)> drawPiece = [&](std::string_view piece) {
    // Drawing a long line takes as long as reading many pieces of it. The
    // cursor fields are where the line has got, for the turn to see.
    if (!std::exchange(firstPiece, false) && turn) turn(ProgressOf(m.InputFile));
    DrawSteps(picture, style, m.MapWidth, steps, piece);
    steps = std::min(steps + static_cast<int64_t>(piece.size()), last);
    SetCursor(m, steps);
    return true;
  };
  const std::function<bool(std::string_view)> readPiece = [](std::string_view) { return true; };
  while (!AtEnd(m.InputFile)) {
    // Once the cursor has stopped, the rest of the file is only read, by the
    // same rules and with the same failures.
    if (steps >= last) {
      ReadLineInPieces(readPiece);
      continue;
    }
    DrawWholeRows(picture, style, m, steps, last, rows);
    if (steps >= last || AtEnd(m.InputFile)) continue;
    ++steps;  // the line's lead-in, which draws nothing
    firstPiece = true;
    ReadLineInPieces(drawPiece);
  }
  Close(m.InputFile);
}
