#pragma once

#include <cstdint>
#include <functional>

#include "map/text_file.h"
#include "picture/drawing.h"

// The distance in pixels between neighbouring cell lines.
constexpr int32_t CellSize = 20;

// Sizes the picture to CellSize × MapWidth by CellSize × MapHeight and draws
// its white background, its black frame and the lines between the cells.
// Strokes that change no pixel are left out; of a tall or wide map's lines it
// gives a turn every 65,536, with how far the map file has been read.
void DrawGrid(Drawing& picture, const Turn& turn);

// Reads the map file again through InputFile and writes every character at
// the place of the text cursor kept in mapState. A long line is read and
// drawn a piece at a time (see ReadLineInPieces), with a turn between its
// pieces besides those of the file's reads.
void DrawMapText(Drawing& picture, const Turn& turn);
