#pragma once

#include <cstdint>
#include <functional>

#include "picture/drawing.h"
#include "picture/surface.h"

// The distance in pixels between neighbouring cell lines.
constexpr int32_t CellSize = 20;

// The picture of the map last loaded; the main window's image shows it.
extern Surface MapPicture;

// Given to the drawing's long loops, which call it every so often, so that a
// long load can let the windows repaint and be stopped; what it throws ends
// the drawing as a failure would.
using DrawingTurn = std::function<void()>;

// Sizes the picture to CellSize × MapWidth by CellSize × MapHeight and draws
// its white background, its black frame and the lines between the cells.
// Strokes that change no pixel are left out; of a tall or wide map's lines it
// calls `turn` every 65,536.
void DrawGrid(const DrawingTurn& turn = {}, Drawing& picture = MapPicture);

// Reads the map file again through InputFile and writes every character at
// the place of the text cursor kept in mapState. A long line is read and
// drawn a piece at a time (see ReadLineInPieces), with a call to `turn`
// between its pieces.
void DrawMapText(const DrawingTurn& turn = {}, Drawing& picture = MapPicture);
