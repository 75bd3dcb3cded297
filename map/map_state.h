#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "map/text_file.h"

// The program's one record of state. It lives for the whole run as mapState;
// nothing else holds a copy. Before the first load every counter is 0.
struct MapState {
  int32_t MapWidth = 0;      // characters in the first line of the map last measured
  int32_t MapHeight = 0;     // lines of that map
  int32_t CursorColumn = 0;  // the character-drawing cursor
  int32_t CursorRow = 0;
  int32_t TextTop = 0;   // top edge of the text in the cursor's row, in pixels
  std::string LineText;  // the line last read from the map file (see ReadLineInPieces)
  std::string InputFileName;
  std::string OutputFileName;
  TextFile InputFile;   // bound to InputFileName by each load, and left bound
  TextFile OutputFile;  // bound by the output command
};

extern MapState mapState;

// Puts the counters back to their start values: a map of 0 by 1, the cursor
// at column 0 of row 1 with its text 5 pixels from the top. Names, handles and
// LineText stay as they are.
void ResetMapState();

// Lines up to this many characters are kept whole in LineText.
constexpr std::size_t kLongestLineKept = std::size_t{1} << 20;

// Reads the next line of InputFile a piece at a time, as ReadLinePiece gives
// them, and hands each piece to `take`, until the line ends or `take` says
// false. So no line, however long, needs memory of its own size. LineText
// then holds the line when it was read to its end and is at most
// kLongestLineKept characters long; otherwise it is empty.
void ReadLineInPieces(const std::function<bool(std::string_view piece)>& take);

// Measures the file named by InputFileName: MapWidth is the length of its
// first line, MapHeight the number of its lines. Expects ResetMapState() to
// have run just before. LineText then holds the first line, as
// ReadLineInPieces keeps it. A map wider or higher than any picture can be,
// more than INT32_MAX / CellSize cells, is read only until it is seen to be:
// a first line that long gives a MapWidth of that many characters or a few
// more, with MapHeight 1 and LineText empty; the lines are counted up to one
// more than that many. DrawGrid then fails. A file that can be read only
// once, as a FIFO, is read on and kept for the later readings (KeepTheRest).
void ScanMapFile();
