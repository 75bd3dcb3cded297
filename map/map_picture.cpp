#include "map/map_picture.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "map/map_state.h"

Surface MapPicture;

namespace {

// How many characters of a line are drawn between two turns.
constexpr int64_t kCharactersATurn = 65536;

// The cursor's next row, or false, with the cursor unmoved, when the row's
// text top, CellSize × row − 15, would pass the 32-bit counters.
bool WrapCursor(MapState& m) {
  const int64_t top = int64_t{CellSize} * (int64_t{m.CursorRow} + 1) - 15;
  if (m.CursorRow == INT32_MAX || top > INT32_MAX || top < INT32_MIN) return false;
  ++m.CursorRow;
  m.CursorColumn = 0;
  m.TextTop = static_cast<int32_t>(top);
  return true;
}

// A table rather than tests: map characters come in no order a branch could
// learn, and this runs for every one of them.
constexpr std::array<Color, 256> kColorOf = [] {
  std::array<Color, 256> colors{};
  colors.fill(kBlack);
  colors['.'] = kRed;
  colors[':'] = kGreen;
  return colors;
}();

Color ColorOf(char c) {
  return kColorOf[static_cast<unsigned char>(c)];
}

void DrawCharacter(Drawing& picture, const MapState& m, char c) {
  // A left edge beyond 32 bits lies outside every picture; the clamp keeps it there.
  const int64_t x = int64_t{CellSize} * m.CursorColumn - 12;
  picture.SetFontBold(true);
  picture.SetFontColor(ColorOf(c));
  picture.TextOut(static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)), m.TextTop,
                  std::string_view(&c, 1));
  picture.SetFontColor(kBlack);
}

// Draws the count characters of LineText from its index first on in the
// cursor's row, from its column on, one column each: what DrawCharacter does
// for each of them, in one call to the picture. Characters whose cells start
// beyond the 32-bit counters lie outside every picture and are left out.
void DrawCharacters(Drawing& picture, const MapState& m, int64_t first, int64_t count) {
  const int64_t x = int64_t{CellSize} * m.CursorColumn - 12;
  const int64_t fitting = x > INT32_MAX ? 0 : (int64_t{INT32_MAX} - x) / CellSize + 1;
  picture.SetFontBold(true);
  picture.TextOutEach(
      static_cast<int32_t>(std::max<int64_t>(x, INT32_MIN)), m.TextTop, CellSize,
      std::string_view(m.LineText)
          .substr(static_cast<size_t>(first), static_cast<size_t>(std::min(count, fitting))),
      kColorOf);
  picture.SetFontColor(kBlack);
}

// Takes the steps of LineText: step 0 is the line's lead-in, step k draws its
// k-th character. False when the cursor has stopped because its next move
// would pass the 32-bit counters. Where it stops, nothing can be seen any more:
// a row that far down lies below every picture (at most INT32_MAX pixels
// high), and rows only grow; a column that far right needs a MapWidth of
// INT32_MAX, whose picture is too wide to be made.
//
// Steps that only draw and move on in the same row are taken a run at a time.
bool StepThroughLine(Drawing& picture, const DrawingTurn& turn, MapState& m) {
  // Text whose top is at or below the bottom edge cannot be seen.
  const int32_t bottom = picture.Height();
  const auto length = static_cast<int64_t>(m.LineText.size());
  for (int64_t k = 0; k <= length;) {
    // The steps from k on that neither wrap, nor stop the cursor, nor come
    // to a turn.
    const int64_t run = k == 0 ? 0
                               : std::min({length + 1 - k, int64_t{m.MapWidth} - m.CursorColumn + 1,
                                           int64_t{INT32_MAX} - m.CursorColumn,
                                           kCharactersATurn - 1 - k % kCharactersATurn});
    if (run > 0) {
      if (m.TextTop < bottom) DrawCharacters(picture, m, k - 1, run);
      m.CursorColumn += static_cast<int32_t>(run);
      k += run;
      continue;
    }
    // Drawing a long line takes as long as reading many pieces of the file.
    if (k % kCharactersATurn == kCharactersATurn - 1 && turn) turn();
    if (m.MapWidth < m.CursorColumn && !WrapCursor(m)) return false;
    if (k >= 1 && m.TextTop < bottom) DrawCharacter(picture, m, m.LineText[k - 1]);
    if (m.CursorColumn == INT32_MAX) return false;
    ++m.CursorColumn;
    ++k;
  }
  return true;
}

// The text DrawMapText will keep of the map measured, at most: no more
// characters than the measuring read, and no more than the cursor's steps
// through the picture's rows, each at a column of its own. A run of them
// begins where a line or a row does.
void RequireRoomForMapText(Drawing& picture, const MapState& m) {
  const auto width = static_cast<uint64_t>(m.MapWidth), height = static_cast<uint64_t>(m.MapHeight);
  const uint64_t characters =
      std::min(static_cast<uint64_t>(m.InputFile.consumed), (width + 1) * height);
  picture.RequireRoomForText(characters, std::min(characters, 2 * height));
}

}  // namespace

void DrawGrid(const DrawingTurn&, Drawing& picture) {
  const MapState& m = mapState;
  Drawing& p = picture;
  p.SetSize(int64_t{CellSize} * m.MapWidth, int64_t{CellSize} * m.MapHeight);
  // A map whose text cannot be held fails here, before anything is drawn, as
  // one whose picture is too large to be made does.
  RequireRoomForMapText(p, m);
  // Both sides fit 32 bits now that the picture is made.
  const int32_t w = p.Width(), h = p.Height();
  p.MoveTo(0, 0);
  p.SetPenColor(kWhite);
  // On a picture with no width these strokes draw nothing, however many.
  for (int64_t i = 1; w > 0 && i <= h; ++i) {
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
  for (int64_t i = 1; i <= m.MapWidth; ++i) {
    const auto x = static_cast<int32_t>(CellSize * i);
    p.MoveTo(x, 0);
    p.LineTo(x, h);
  }
  // Row lines across no width draw nothing either.
  for (int64_t i = 1; w > 0 && i <= m.MapHeight; ++i) {
    const auto y = static_cast<int32_t>(CellSize * i);
    p.MoveTo(0, y);
    p.LineTo(w, y);
  }
}

void DrawMapText(const DrawingTurn& turn, Drawing& picture) {
  MapState& m = mapState;
  OpenForReading(m.InputFile);
  ClosedOnFailure closer(m.InputFile);
  // Once the cursor has stopped, the rest of the file is only read, by the
  // same rules and with the same failures.
  bool moving = true;
  while (!AtEnd(m.InputFile)) {
    m.LineText = ReadLine(m.InputFile);
    if (moving) moving = StepThroughLine(picture, turn, m);
  }
  Close(m.InputFile);
}
