#include "bench/bench_maps.h"

#include <fstream>
#include <map>
#include <tuple>
#include <utility>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "picture/glyphs.h"
#include "tests/support/temp_dir.h"
#include "windows/qt/qt_glyphs.h"

namespace {

// A map of the legend's characters, mostly roads, in CR LF lines, written row
// by row so that a 100 MB map needs no 100 MB string.
std::string WriteGeneratedMap(const TempDir& dir, int width, int height) {
  const std::string name =
      dir.PathOf("map" + std::to_string(width) + "x" + std::to_string(height) + ".txt");
  std::ofstream file(name, std::ios::binary);
  const char kinds[] = "....::XX.SC.:X..";
  uint32_t seed = 12345;
  std::string row;
  for (int r = 0; r < height; ++r) {
    row.clear();
    for (int column = 0; column < width; ++column) {
      // Unsigned arithmetic wraps modulo 2^32. The low bits of such a generator repeat quickly, so
      // the pick uses bits 16 to 19.
      seed = seed * 1103515245u + 12345u;
      row += kinds[(seed >> 16) % 16];
    }
    row += "\r\n";
    file << row;
  }
  return name;
}

std::string WriteRoadsMap(const TempDir& dir, int width, int height) {
  const std::string name =
      dir.PathOf("roads" + std::to_string(width) + "x" + std::to_string(height) + ".txt");
  std::ofstream file(name, std::ios::binary);
  std::string row;
  for (int r = 0; r < height; ++r) {
    if (r % 50 == 25) {
      row.assign(static_cast<size_t>(width), r % 100 == 25 ? '.' : ':');
    } else {
      row.assign(static_cast<size_t>(width), 'X');
      // Road j winds 16 columns to and fro about column 40 × j + 12, a column
      // every 4 rows.
      for (int j = 0; 40 * j < width; ++j) {
        const int turn = (r / 4 + 5 * j) % 32;
        const int column = 40 * j + 4 + (turn < 16 ? turn : 32 - turn);
        if (column < width) row[static_cast<size_t>(column)] = j % 2 ? ':' : '.';
      }
    }
    if (r == 0 && width > 0) row[0] = 'S';
    if (r == height - 1 && width > 0) row[static_cast<size_t>(width - 1)] = 'C';
    row += "\r\n";
    file << row;
  }
  return name;
}

using Writer = std::string (*)(const TempDir&, int, int);

// Each map written once a run, into a folder that goes when the run ends.
const std::string& Written(Writer write, int width, int height) {
  static TempDir dir;
  static std::map<std::tuple<Writer, int, int>, std::string> names;
  auto it = names.find({write, width, height});
  if (it == names.end())
    it = names.emplace(std::tuple(write, width, height), write(dir, width, height)).first;
  return it->second;
}

}  // namespace

const std::string& MapFileOf(int width, int height) {
  return Written(WriteGeneratedMap, width, height);
}

const std::string& RoadsMapFileOf(int width, int height) {
  return Written(WriteRoadsMap, width, height);
}

int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  // A line such as "VmRSS:   1234 kB" gives 1234 * 1024 = 1263616; stoll skips the blanks and
  // stops at the unit.
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
  return -1;
}

int64_t ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusBytes("VmRSS:");
}

Glyphs& MapFontGlyphs() {
  static QtGlyphSource source;
  static Glyphs glyphs(source);
  return glyphs;
}
