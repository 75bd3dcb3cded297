// A load in a process of its own, the benchmark program run again for each
// measurement (see RunLoadProbe): nothing the benchmarks did before, no glyph
// made and no memory taken, counts in it. At every size the load benchmarks
// of picture_bench.cpp cover, and at 20000 x 20000, for the generated maps
// (whose characters change from cell to cell) and for maps of land crossed
// by roads (BM_LoadInFreshProcessRoads), whose cells the record keeps as runs.
//
// - The first load of a fresh process against a second load in the same
//   process, its baseline: the time is the first load's; first_over_second
//   is the ratio of the two, summed over the runs.
// - Peak memory of the load path, raw: the whole growth of the peak resident
//   memory (VmHWM, set back to the resident memory just before the load)
//   over the first load, in bytes a cell, as a user's machine pays it;
//   record_bytes_per_cell is what the picture's record alone holds.
// - Where a first load's time goes: the system time of each load and the
//   pages the first took from the system (first_system_ms, second_system_ms,
//   first_page_faults, means of the runs), as clearing fresh pages is the
//   kernel's work.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "bench/bench_maps.h"
#include "bench/program_run.h"
#include "map/map_picture.h"
#include "picture/surface.h"

namespace {

// The process's system time in nanoseconds and the pages it has taken.
struct SystemWork {
  int64_t systemNs, pageFaults;
};

SystemWork SystemWorkSoFar() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return {int64_t{usage.ru_stime.tv_sec} * 1'000'000'000 + int64_t{usage.ru_stime.tv_usec} * 1000,
          int64_t{usage.ru_minflt} + usage.ru_majflt};
}

}  // namespace

int RunLoadProbe(const std::string& mapFile) {
  Surface picture{MapFontGlyphs()};
  const int64_t before = ResetPeakMemory();
  const SystemWork atStart = SystemWorkSoFar();
  const int64_t firstStart = MonotonicNs();
  LoadMap(mapFile, picture);
  const int64_t first = MonotonicNs() - firstStart;
  const SystemWork afterFirst = SystemWorkSoFar();
  const int64_t peak = StatusBytes("VmHWM:") - before;
  const uint64_t record = picture.RecordBytes();
  const int64_t secondStart = MonotonicNs();
  LoadMap(mapFile, picture);
  const int64_t second = MonotonicNs() - secondStart;
  const SystemWork afterSecond = SystemWorkSoFar();
  std::printf("%lld %lld %lld %llu %lld %lld %lld\n", static_cast<long long>(first),
              static_cast<long long>(second), static_cast<long long>(peak),
              static_cast<unsigned long long>(record),
              static_cast<long long>(afterFirst.systemNs - atStart.systemNs),
              static_cast<long long>(afterSecond.systemNs - afterFirst.systemNs),
              static_cast<long long>(afterFirst.pageFaults - atStart.pageFaults));
  return 0;
}

namespace {

struct ProbeReport {
  double firstNs = 0, secondNs = 0, peakBytes = 0, recordBytes = 0;
  double firstSystemNs = 0, secondSystemNs = 0, firstPageFaults = 0;
};

ProbeReport ProbeLoad(const std::string& mapFile) {
  const ProgramRun run = RunProgram({ThisExecutable(), kLoadProbeFlag, mapFile});
  ProbeReport report;
  std::istringstream line(run.output);
  if (!(line >> report.firstNs >> report.secondNs >> report.peakBytes >> report.recordBytes >>
        report.firstSystemNs >> report.secondSystemNs >> report.firstPageFaults))
    throw std::runtime_error("the load probe gave no report: " + run.output);
  return report;
}

void ReportFreshLoads(benchmark::State& state, const std::string& name, double cells) {
  ProbeReport sum, largest;
  for (auto _ : state) {
    const ProbeReport report = ProbeLoad(name);
    state.SetIterationTime(report.firstNs / 1e9);
    sum.firstNs += report.firstNs;
    sum.secondNs += report.secondNs;
    sum.firstSystemNs += report.firstSystemNs;
    sum.secondSystemNs += report.secondSystemNs;
    sum.firstPageFaults += report.firstPageFaults;
    largest.peakBytes = std::max(largest.peakBytes, report.peakBytes);
    largest.recordBytes = std::max(largest.recordBytes, report.recordBytes);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["second_ms"] = sum.secondNs / runs / 1e6;
  state.counters["first_over_second"] = sum.firstNs / sum.secondNs;
  state.counters["peak_MB"] = largest.peakBytes / (1 << 20);
  state.counters["peak_bytes_per_cell"] = largest.peakBytes / cells;
  state.counters["record_bytes_per_cell"] = largest.recordBytes / cells;
  state.counters["first_system_ms"] = sum.firstSystemNs / runs / 1e6;
  state.counters["second_system_ms"] = sum.secondSystemNs / runs / 1e6;
  state.counters["first_page_faults"] = sum.firstPageFaults / runs;
}

void BM_LoadInFreshProcess(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  ReportFreshLoads(state, MapFileOf(width, height), double{1} * width * height);
}

void BM_LoadInFreshProcessRoads(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  ReportFreshLoads(state, RoadsMapFileOf(width, height), double{1} * width * height);
}

// Fewer runs of the larger maps, each a second or so.
void Runs(benchmark::internal::Benchmark* b, int64_t width, int64_t height, int64_t runs) {
  b->Args({width, height})->Iterations(runs)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_LoadInFreshProcess)->Apply([](auto* b) { Runs(b, 1000, 1000, 20); });
BENCHMARK(BM_LoadInFreshProcess)->Apply([](auto* b) { Runs(b, 10000, 10000, 3); });
BENCHMARK(BM_LoadInFreshProcess)->Apply([](auto* b) { Runs(b, 20000, 20000, 3); });
BENCHMARK(BM_LoadInFreshProcess)->Apply([](auto* b) { Runs(b, 3, 10'000'000, 2); });
BENCHMARK(BM_LoadInFreshProcess)->Apply([](auto* b) { Runs(b, 20'000'000, 3, 2); });
BENCHMARK(BM_LoadInFreshProcessRoads)->Apply([](auto* b) { Runs(b, 1000, 1000, 20); });
BENCHMARK(BM_LoadInFreshProcessRoads)->Apply([](auto* b) { Runs(b, 10000, 10000, 3); });
BENCHMARK(BM_LoadInFreshProcessRoads)->Apply([](auto* b) { Runs(b, 20000, 20000, 3); });

}  // namespace
