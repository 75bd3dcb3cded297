#pragma once

#include <string>

// The window benchmark program run again with this flag, a map's path, a Qt
// key code and a number of steps loads the map into its main window, then
// scrolls it by that key as many steps and writes one line: the process's
// CPU time and the wall time over the steps in nanoseconds, the steps taken
// (fewer at the end of the map), the pixels scrolled, the view's paints and
// its device pixel ratio.
inline constexpr char kScrollProbeFlag[] = "--scroll-in-this-process";
int RunScrollProbe(const std::string& mapFile, int key, int steps);
