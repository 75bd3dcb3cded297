#include "bench/bench_maps.h"

#include <fstream>
#include <map>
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
      seed = seed * 1103515245u + 12345u;
      row += kinds[(seed >> 16) % 16];
    }
    row += "\r\n";
    file << row;
  }
  return name;
}

}  // namespace

const std::string& MapFileOf(int width, int height) {
  static TempDir dir;
  static std::map<std::pair<int, int>, std::string> names;
  auto it = names.find({width, height});
  if (it == names.end())
    it = names.emplace(std::pair(width, height), WriteGeneratedMap(dir, width, height)).first;
  return it->second;
}

int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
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
