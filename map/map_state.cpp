#include "map/map_state.h"

#include <string>

#include "map/map_picture.h"

MapState mapState;

namespace {

// The widest map a picture can show: CellSize × MapWidth pixels must fit 32 bits.
constexpr int32_t kWidestMap = INT32_MAX / CellSize;

}  // namespace

void ResetMapState() {
  mapState.MapHeight = 1;
  mapState.MapWidth = 0;
  mapState.CursorColumn = 0;
  mapState.CursorRow = 1;
  mapState.TextTop = 5;
}

void ScanMapFile() {
  MapState& m = mapState;
  Bind(m.InputFile, m.InputFileName);
  OpenForReading(m.InputFile);
  ClosedOnFailure closer(m.InputFile);
  m.LineText = ReadLine(m.InputFile, kWidestMap);
  m.MapWidth = static_cast<int32_t>(m.LineText.size());
  if (m.MapWidth > kWidestMap) {
    // No picture is that wide, so the rest of the file cannot matter: the
    // picture fails, as soon as the line is seen to be too long, instead of
    // after reading all of it. What was read of it is not kept.
    std::string().swap(m.LineText);
    Close(m.InputFile);
    return;
  }
  while (!AtEnd(m.InputFile)) {
    SkipLine(m.InputFile);
    if (m.MapHeight == INT32_MAX) throw IoFailure(kValueTooLarge);
    ++m.MapHeight;
  }
  Close(m.InputFile);
}
