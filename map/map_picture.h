#pragma once

#include <cstdint>

#include "platform/surface.h"

// The distance in pixels between neighbouring cell lines.
constexpr int32_t CellSize = 20;

// The picture of the map last loaded; the main window's image shows it.
extern Surface MapPicture;

// Sizes MapPicture to CellSize × MapWidth by CellSize × MapHeight and draws
// its white background, its black frame and the lines between the cells.
void DrawGrid();

// Reads the map file again through InputFile and writes every character at
// the place of the text cursor kept in mapState. In a long line it calls
// WhileReading every 65,536 characters.
void DrawMapText();
