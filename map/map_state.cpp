#include "map/map_state.h"

MapState mapState;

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
  m.LineText = ReadLine(m.InputFile);
  m.MapWidth = static_cast<int32_t>(m.LineText.size());
  while (!AtEnd(m.InputFile)) {
    SkipLine(m.InputFile);
    if (m.MapHeight == INT32_MAX) throw IoFailure(kValueTooLarge);
    ++m.MapHeight;
  }
  Close(m.InputFile);
}
