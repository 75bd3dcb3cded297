#pragma once

#include <cstdint>
#include <string>

// The path of a generated map of width by height characters of the legend,
// mostly roads, in CR LF lines: written once a run into a temporary folder
// that goes when the run ends.
const std::string& MapFileOf(int width, int height);

// The same for a map of land crossed by roads, as people draw maps: an X
// ground, a winding road of '.' or ':' about every 40 columns, a straight
// road every 50 rows, S in the top-left corner and C in the bottom-right.
const std::string& RoadsMapFileOf(int width, int height);

// The load path of the program without its windows: LoadMap(name).
#include "tests/support/load_map.h"

class Glyphs;

// The map font's glyphs as the program draws them, Qt's, one cache for the run.
Glyphs& MapFontGlyphs();

// A line of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); -1 without it.
int64_t StatusBytes(const char* key);

// Sets the peak resident memory back to what is resident now and gives that.
int64_t ResetPeakMemory();

// The benchmark program run again with this flag and a map's path loads the
// map twice in its fresh process and writes one line: the first load's and
// the second's time in nanoseconds, the growth of the peak resident memory
// over the first load and the picture's RecordBytes() after it.
inline constexpr char kLoadProbeFlag[] = "--load-twice-in-this-process";
int RunLoadProbe(const std::string& mapFile);
