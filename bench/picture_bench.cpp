// The whole load path of a map (reset, measure, grid, characters) against two
// plain read() passes over the same file, at 1000 x 1000, 10000 x 10000,
// 3 x 10,000,000 (BM_LoadPathTall against BM_TwoReadPassesTall) and
// 20,000,000 x 3 (BM_LoadPathWide against BM_TwoReadPassesWide), and painting
// a screenful of the largest picture against filling an image of that size
// (BM_PaintScreenRoads over a map of land and roads, whose cells are kept as
// runs). Peak memory is reported over what the process held just before the
// load.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstring>
#include <random>
#include <string>

#include "bench/bench_maps.h"
#include "map/map_picture.h"
#include "map/map_state.h"
#include "picture/surface.h"
#include "windows/qt/picture_paint.h"

namespace {

void ReportPeakOver(benchmark::State& state, int64_t before, double cells) {
  const double peak = static_cast<double>(StatusBytes("VmHWM:") - before);
  state.counters["peak_over_before_MB"] = peak / (1 << 20);
  state.counters["peak_bytes_per_cell"] = peak / cells;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
}

// A tall map, 3 x 10,000,000 (50 MB), where the cost a row shows.
constexpr int kTallWidth = 3;
constexpr int kTallHeight = 10'000'000;

int64_t FileBytes(int width, int height) {
  return (int64_t{width} + 2) * height;
}

void LoadAgainAndAgain(benchmark::State& state, int width, int height) {
  const std::string& name = MapFileOf(width, height);
  Surface picture{MapFontGlyphs()};
  const int64_t before = ResetPeakMemory();
  for (auto _ : state) LoadMap(name, picture);
  ReportPeakOver(state, before, double{1} * width * height);
  state.SetBytesProcessed(state.iterations() * FileBytes(width, height));
}

void BM_LoadPath(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  LoadAgainAndAgain(state, size, size);
}
BENCHMARK(BM_LoadPath)->Apply(Sizes);

// The baseline: the file read twice, as measuring and drawing read it, in
// 64 KiB pieces.
void ReadTwiceAgainAndAgain(benchmark::State& state, int width, int height) {
  const std::string& name = MapFileOf(width, height);
  static char buffer[1 << 16];
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      while (::read(fd, buffer, sizeof buffer) > 0) benchmark::ClobberMemory();
      ::close(fd);
    }
  }
  state.SetBytesProcessed(state.iterations() * FileBytes(width, height));
}

void BM_TwoReadPasses(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  ReadTwiceAgainAndAgain(state, size, size);
}
BENCHMARK(BM_TwoReadPasses)->Apply(Sizes);

void BM_LoadPathTall(benchmark::State& state) {
  LoadAgainAndAgain(state, kTallWidth, kTallHeight);
}
BENCHMARK(BM_LoadPathTall)->Unit(benchmark::kMillisecond);

void BM_TwoReadPassesTall(benchmark::State& state) {
  ReadTwiceAgainAndAgain(state, kTallWidth, kTallHeight);
}
BENCHMARK(BM_TwoReadPassesTall)->Unit(benchmark::kMillisecond);

// The grid alone of the tall map, against the same two passes: it sizes the
// picture and draws the frame and the cell lines, ten million of them across.
void BM_DrawGridTall(benchmark::State& state) {
  MeasureMap(MapFileOf(kTallWidth, kTallHeight));
  Surface picture{MapFontGlyphs()};
  for (auto _ : state) DrawGrid(picture, {});
  state.SetBytesProcessed(state.iterations() * FileBytes(kTallWidth, kTallHeight));
}
BENCHMARK(BM_DrawGridTall)->Unit(benchmark::kMillisecond);

// A wide map, 20,000,000 x 3 (60 MB), where the cost a column shows: its
// grid's 20 million column lines, and its lines drawn a piece at a time.
constexpr int kWideWidth = 20'000'000;
constexpr int kWideHeight = 3;

void BM_LoadPathWide(benchmark::State& state) {
  LoadAgainAndAgain(state, kWideWidth, kWideHeight);
}
BENCHMARK(BM_LoadPathWide)->Unit(benchmark::kMillisecond);

void BM_TwoReadPassesWide(benchmark::State& state) {
  ReadTwiceAgainAndAgain(state, kWideWidth, kWideHeight);
}
BENCHMARK(BM_TwoReadPassesWide)->Unit(benchmark::kMillisecond);

// The grid alone of the wide map: twenty million column lines.
void BM_DrawGridWide(benchmark::State& state) {
  MeasureMap(MapFileOf(kWideWidth, kWideHeight));
  Surface picture{MapFontGlyphs()};
  for (auto _ : state) DrawGrid(picture, {});
  state.SetBytesProcessed(state.iterations() * FileBytes(kWideWidth, kWideHeight));
}
BENCHMARK(BM_DrawGridWide)->Unit(benchmark::kMillisecond);

// A second reference for the tall map, where a row is 5 bytes: the two passes
// also find the end of every line with memchr, as any reader of lines must.
void BM_TwoLineReadPassesTall(benchmark::State& state) {
  const std::string& name = MapFileOf(kTallWidth, kTallHeight);
  static char buffer[1 << 16];
  int64_t lines = 0;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
      for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
        for (const char* at = buffer;
             (at = static_cast<const char*>(std::memchr(at, '\n', buffer + got - at))); ++at)
          ++lines;
      }
      ::close(fd);
    }
  }
  benchmark::DoNotOptimize(lines);
  state.SetBytesProcessed(state.iterations() * FileBytes(kTallWidth, kTallHeight));
}
BENCHMARK(BM_TwoLineReadPassesTall)->Unit(benchmark::kMillisecond);

// A screen of width by height pixels at `ratio` device pixels a pixel,
// painted at random places in the 10000 x 10000 map's picture (200,000 pixels
// a side), as the view paints it at the scroll offset.
void PaintScreens(benchmark::State& state, int width, int height, double ratio,
                  const std::string& map = MapFileOf(10000, 10000)) {
  Surface picture{MapFontGlyphs()};
  LoadMap(map, picture);
  QImage screen(static_cast<int>(width * ratio), static_cast<int>(height * ratio),
                QImage::Format_RGB32);
  screen.setDevicePixelRatio(ratio);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> x(0, picture.Width() - width);
  std::uniform_int_distribution<int32_t> y(0, picture.Height() - height);
  QImage spare;
  for (auto _ : state) {
    const QRect area(x(random), y(random), width, height);
    QPainter painter(&screen);
    painter.translate(-area.topLeft());
    PaintArea(picture, painter, area, spare);
    benchmark::DoNotOptimize(screen.constBits());
  }
}

void BM_PaintScreen(benchmark::State& state) {
  PaintScreens(state, 1280, 1024, 1);
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMillisecond);

// The same over a map of land crossed by roads, whose cells are kept as runs
// and decoded as they are painted.
void BM_PaintScreenRoads(benchmark::State& state) {
  PaintScreens(state, 1280, 1024, 1, RoadsMapFileOf(10000, 10000));
}
BENCHMARK(BM_PaintScreenRoads)->Unit(benchmark::kMillisecond);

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
