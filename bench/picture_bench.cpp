// The whole load path of a map (reset, measure, grid, characters) against two
// plain read() passes over the same file, and painting a screenful of the
// largest picture against filling an image of that size. Peak memory is
// reported over what the process held just before the load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/temp_dir.h"

namespace {

// A square map of the legend's characters, mostly roads, in CR LF lines,
// written row by row so that a 100 MB map needs no 100 MB string.
std::string WriteGeneratedMap(const TempDir& dir, int size) {
  const std::string name = dir.PathOf("map" + std::to_string(size) + ".txt");
  std::ofstream file(name, std::ios::binary);
  const char kinds[] = "....::XX.SC.:X..";
  uint32_t seed = 12345;
  std::string row;
  for (int r = 0; r < size; ++r) {
    row.clear();
    for (int column = 0; column < size; ++column) {
      seed = seed * 1103515245u + 12345u;
      row += kinds[(seed >> 16) % 16];
    }
    row += "\r\n";
    file << row;
  }
  return name;
}

const std::string& MapFileOf(int size) {
  static TempDir dir;
  static std::map<int, std::string> names;
  auto it = names.find(size);
  if (it == names.end()) it = names.emplace(size, WriteGeneratedMap(dir, size)).first;
  return it->second;
}

int64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(std::string(key).size())) * 1024;
  return -1;
}

// Sets the peak resident memory back to what is resident now and gives that.
int64_t ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return StatusBytes("VmRSS:");
}

void ReportPeakOver(benchmark::State& state, int64_t before, int size) {
  const double peak = static_cast<double>(StatusBytes("VmHWM:") - before);
  state.counters["peak_over_before_MB"] = peak / (1 << 20);
  state.counters["peak_bytes_per_cell"] = peak / (double{1} * size * size);
}

void LoadMap(const std::string& name) {
  mapState.InputFileName = name;
  ResetMapState();
  ScanMapFile();
  DrawGrid();
  DrawMapText();
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

void BM_LoadPath(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string& name = MapFileOf(size);
  MapPicture.SetSize(0, 0);  // drop the last benchmark's picture before measuring memory
  const int64_t before = ResetPeakMemory();
  for (auto _ : state) LoadMap(name);
  ReportPeakOver(state, before, size);
  state.SetBytesProcessed(state.iterations() * (int64_t{size} + 2) * size);
  MapPicture.SetSize(0, 0);
}
BENCHMARK(BM_LoadPath)->Apply(Sizes);

// The baseline: the file read twice, as measuring and drawing read it, in
// 64 KiB pieces.
void BM_TwoReadPasses(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string& name = MapFileOf(size);
  static char buffer[1 << 16];
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      while (::read(fd, buffer, sizeof buffer) > 0) benchmark::ClobberMemory();
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{size} + 2) * size);
}
BENCHMARK(BM_TwoReadPasses)->Apply(Sizes);

// A screen of width by height pixels at `ratio` device pixels a pixel,
// painted at random places in the 10000 x 10000 map's picture (200,000 pixels
// a side), as the view paints it at the scroll offset.
void PaintScreens(benchmark::State& state, int width, int height, double ratio) {
  LoadMap(MapFileOf(10000));
  QImage screen(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                QImage::Format_RGB32);
  screen.setDevicePixelRatio(ratio);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> x(0, MapPicture.Width() - width);
  std::uniform_int_distribution<int32_t> y(0, MapPicture.Height() - height);
  for (auto _ : state) {
    const QRect area(x(random), y(random), width, height);
    QPainter painter(&screen);
    painter.translate(-area.topLeft());
    MapPicture.Paint(painter, area);
    benchmark::DoNotOptimize(screen.constBits());
  }
  MapPicture.SetSize(0, 0);
}

void BM_PaintScreen(benchmark::State& state) {
  PaintScreens(state, 1280, 1024, 1);
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);

// A high-density screen: 2560 x 1600 device pixels at two to a pixel, the
// picture drawn at the device's pixels.
void BM_PaintScreenAtRatio2(benchmark::State& state) {
  PaintScreens(state, 1280, 800, 2);
}
BENCHMARK(BM_PaintScreenAtRatio2)->Unit(benchmark::kMillisecond);

void BM_FillHighDensityScreenImage(benchmark::State& state) {
  for (auto _ : state) {
    QImage screen(2560, 1600, QImage::Format_RGB32);
    screen.fill(Qt::white);
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_FillHighDensityScreenImage)->Unit(benchmark::kMillisecond);

// The baseline: an image of a screenful made and filled white.
void BM_FillScreenImage(benchmark::State& state) {
  for (auto _ : state) {
    QImage screen(1280, 1024, QImage::Format_RGB32);
    screen.fill(Qt::white);
    benchmark::DoNotOptimize(screen.constBits());
  }
}
BENCHMARK(BM_FillScreenImage)->Unit(benchmark::kMillisecond);

}  // namespace
