// Measuring a map against the plain reading of the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "tests/support/load_map.h"
#include "tests/support/temp_dir.h"

namespace {

// For size 1000 a row is 1000 + 2 bytes, so the map is 1,002,000 bytes, reserved at once to avoid
// regrowth.
std::string SquareMap(int size) {
  std::string row(size, '.');
  row += "\r\n";
  std::string map;
  map.reserve(row.size() * size);
  for (int i = 0; i < size; ++i) map += row;
  return map;
}

// Members are initialised in the order declared: name needs both dir and map, so it must stay
// last.
struct MapFile {
  TempDir dir;
  std::string map = SquareMap(1000);
  std::string name = dir.Write("map.txt", map);
};

// Built on the first call and then shared, so both benchmarks read the same file.
MapFile& TheMapFile() {
  static MapFile file;
  return file;
}

void BM_ScanMapFile(benchmark::State& state) {
  MapFile& file = TheMapFile();
  for (auto _ : state) MeasureMap(file.name);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.map.size()));
}
BENCHMARK(BM_ScanMapFile)->Unit(benchmark::kMillisecond);

// The baseline: read() the whole file in 64 KiB pieces.
void BM_PlainRead(benchmark::State& state) {
  // Fetched before the loop, so that making the file is not timed.
  MapFile& file = TheMapFile();
  static char buffer[65536];
  for (auto _ : state) {
    // Opened anew in each iteration to read from the start again; opening and closing count in the
    // time.
    int fd = ::open(file.name.c_str(), O_RDONLY);
    while (::read(fd, buffer, sizeof buffer) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.map.size()));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
