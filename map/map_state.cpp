#include "map/map_state.h"

#include <string>
#include <string_view>

#include "map/map_picture.h"

MapState mapState;

namespace {

// The most cells a side of a picture can have: CellSize × cells pixels must
// fit 32 bits.
constexpr int32_t kMostCells = INT32_MAX / CellSize;

}  // namespace

void ResetMapState() {
  mapState.MapHeight = 1;
  mapState.MapWidth = 0;
  mapState.CursorColumn = 0;
  mapState.CursorRow = 1;
  mapState.TextTop = 5;
}

void ReadLineInPieces(const std::function<bool(std::string_view piece)>& take) {
  MapState& m = mapState;
  m.LineText.clear();
  bool whole = true;  // LineText holds all of the line read so far
  for (bool ended = false; !ended;) {
    if (!whole) m.LineText.clear();
    const size_t from = m.LineText.size();
    ended = ReadLinePiece(m.InputFile, m.LineText);
    whole = whole && m.LineText.size() <= kLongestLineKept;
    if (!take(std::string_view(m.LineText).substr(from))) {
      whole = false;
      break;
    }
  }
  if (!whole) m.LineText.clear();
}

void ScanMapFile() {
  MapState& m = mapState;
  Bind(m.InputFile, m.InputFileName);
  OpenForReading(m.InputFile);
  ClosedOnFailure closer(m.InputFile);
  // No picture is wider, or higher, than kMostCells cells, so once the map is
  // seen to be, the rest of the file cannot matter: the picture fails then,
  // instead of after reading all of it.
  int64_t width = 0;
  ReadLineInPieces([&width](std::string_view piece) {
    width += static_cast<int64_t>(piece.size());
    return width <= kMostCells;
  });
  m.MapWidth = static_cast<int32_t>(width);
  if (m.MapWidth <= kMostCells)
    m.MapHeight +=
        static_cast<int32_t>(SkipLines(m.InputFile, int64_t{kMostCells} + 1 - m.MapHeight));
  // A FIFO or a pipe cannot be read again: what the drawing and the output
  // command will read of it is read now and kept for them. A map too large for
  // any picture is not drawn, and is not kept.
  if (m.MapWidth <= kMostCells && m.MapHeight <= kMostCells) KeepTheRest(m.InputFile);
  Close(m.InputFile);
}
