#pragma once

#include <string>

#include "map/map_picture.h"

// The load command without its windows, in its two halves: measuring the
// named map (ResetMapState, then ScanMapFile) and drawing it (DrawGrid, then
// DrawMapText, each given `turn` and `picture`).
void MeasureMap(const std::string& name);
void DrawMap(const DrawingTurn& turn = {}, Drawing& picture = MapPicture);

// Both halves, one after the other.
void LoadMap(const std::string& name, const DrawingTurn& turn = {}, Drawing& picture = MapPicture);
