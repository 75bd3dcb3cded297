/*
 * Scans a named map and then draws it; the name is set in the global mapState between reset and
 * scan.
 */
#include "tests/support/load_map.h"

#include "map/map_state.h"

void MeasureMap(const std::string& name) {
  ResetMapState();
  mapState.InputFileName = name;
  ScanMapFile();
}

void DrawMap(const DrawingTurn& turn, Drawing& picture) {
  DrawGrid(turn, picture);
  DrawMapText(turn, picture);
}

void LoadMap(const std::string& name, const DrawingTurn& turn, Drawing& picture) {
  MeasureMap(name);
  DrawMap(turn, picture);
}
