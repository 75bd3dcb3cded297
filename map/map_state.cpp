#include "map/map_state.h"

#include <utility>

#include "map/map_picture.h"
#include "platform/failure.h"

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
  // A first line too long for any picture fails as making the picture would,
  // as soon as it is seen, rather than after reading all of it.
  std::string first = ReadLine(m.InputFile, kWidestMap);
  if (first.size() > static_cast<std::size_t>(kWidestMap))
    throw Failure(0, "Out of system resources");
  m.LineText = std::move(first);
  m.MapWidth = static_cast<int32_t>(m.LineText.size());
  while (!AtEnd(m.InputFile)) {
    SkipLine(m.InputFile);
    if (m.MapHeight == INT32_MAX) throw IoFailure(kValueTooLarge);
    ++m.MapHeight;
  }
  Close(m.InputFile);
}
