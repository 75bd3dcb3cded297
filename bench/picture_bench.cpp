// The whole load path of a map (measure, grid, characters) against a baseline
// that only allocates a picture of the same size and fills it white.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/temp_dir.h"

namespace {

// A square map of the legend's characters, mostly roads, in CR LF lines.
std::string GeneratedMap(int size) {
  const char kinds[] = "....::XX.SC.:X..";
  uint32_t seed = 12345;
  std::string map;
  map.reserve(static_cast<size_t>(size + 2) * size);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      seed = seed * 1103515245u + 12345u;
      map += kinds[(seed >> 16) % 16];
    }
    map += "\r\n";
  }
  return map;
}

const std::string& MapFileOf(int size) {
  static TempDir dir;
  static std::map<int, std::string> names;
  auto it = names.find(size);
  if (it == names.end())
    it = names.emplace(size, dir.Write("map" + std::to_string(size) + ".txt", GeneratedMap(size)))
             .first;
  return it->second;
}

int64_t PictureBytes(int size) {
  return int64_t{CellSize} * size * CellSize * size * 4;
}

// The process's peak resident memory since the last ResetPeakMemory(), in bytes.
int64_t PeakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  return -1;
}

void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void ReportMemory(benchmark::State& state, int size) {
  state.counters["picture_MB"] = static_cast<double>(PictureBytes(size)) / (1 << 20);
  state.counters["peak_over_picture_MB"] =
      static_cast<double>(PeakMemory() - PictureBytes(size)) / (1 << 20);
}

// The first use of fresh memory costs the machine far more than later ones; a
// warm-up keeps that out of the figures of whichever benchmark runs first.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(100)->Arg(300)->Arg(1000)->MinWarmUpTime(1)->MinTime(2)->Unit(benchmark::kMillisecond);
}

void BM_LoadPath(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  mapState.InputFileName = MapFileOf(size);
  MapPicture.SetSize(0, 0);  // drop the last benchmark's picture before measuring memory
  ResetPeakMemory();
  for (auto _ : state) {
    ResetMapState();
    ScanMapFile();
    DrawGrid();
    DrawMapText();
    // Reading a pixel draws whatever the surface still holds back.
    benchmark::DoNotOptimize(MapPicture.PixelAt(8, 8));
  }
  ReportMemory(state, size);
  MapPicture.SetSize(0, 0);
}
BENCHMARK(BM_LoadPath)->Apply(Sizes);

// The baseline: a picture's memory allocated as a plain array and filled white.
void BM_AllocateAndFill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const size_t count = static_cast<size_t>(PictureBytes(size)) / 4;
  ResetPeakMemory();
  for (auto _ : state) {
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[count]);
    std::fill_n(pixels.get(), count, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(pixels.get());
    benchmark::ClobberMemory();
  }
  ReportMemory(state, size);
}
BENCHMARK(BM_AllocateAndFill)->Apply(Sizes);

// The same with the picture's own kind of memory: an anonymous mapping with
// huge pages asked for.
void BM_MapAndFill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const size_t bytes = static_cast<size_t>(PictureBytes(size));
  ResetPeakMemory();
  for (auto _ : state) {
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    std::fill_n(static_cast<uint32_t*>(memory), bytes / 4, 0xFFFFFFFFu);
    benchmark::DoNotOptimize(memory);
    benchmark::ClobberMemory();
    ::munmap(memory, bytes);
  }
  ReportMemory(state, size);
}
BENCHMARK(BM_MapAndFill)->Apply(Sizes);

}  // namespace
