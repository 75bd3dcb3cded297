// Start-up: the program (its own main, in trasomat_start_probe: both windows
// built, the main one shown) against its baseline, a Qt Widgets hello world
// with a menu (hello_start_probe), each ended after its first paint by
// first_paint.cpp, each a fresh process on Qt's offscreen platform, the two
// run in turn in every iteration so that the machine's load falls on both.
//
// The time is the program's, from just before its process is made to the end
// of its first paint. Medians over the iterations: first_paint_ms and
// hello_first_paint_ms and their ratio; the peak resident memory of the whole
// process (the kernel's count) and its CPU time up to its exit, each beside
// the baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

struct StartUp {
  double firstPaintMs = 0, peakRssMB = 0, cpuMs = 0;
};

std::string ProbeNextToThis(const char* name) {
  return (std::filesystem::path(ThisExecutable()).parent_path() / name).string();
}

StartUp StartOnce(const std::string& program, const TempDir& home) {
  const ProgramRun run =
      RunProgram({program}, {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + home.path(),
                             "XDG_CONFIG_HOME=" + home.path(), "HOME=" + home.path()});
  StartUp result;
  try {
    result.firstPaintMs = static_cast<double>(std::stoll(run.output) - run.startedNs) / 1e6;
  } catch (const std::exception&) {
    throw std::runtime_error(program + " reported no first paint");
  }
  result.peakRssMB = static_cast<double>(run.peakRssBytes) / (1 << 20);
  result.cpuMs = static_cast<double>(run.cpuNs) / 1e6;
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_StartUpAgainstHelloWorld(benchmark::State& state) {
  const std::string program = ProbeNextToThis("trasomat_start_probe");
  const std::string hello = ProbeNextToThis("hello_start_probe");
  const TempDir home;
  std::vector<double> paint, helloPaint, rss, helloRss, cpu, helloCpu;
  for (auto _ : state) {
    const StartUp ours = StartOnce(program, home);
    const StartUp theirs = StartOnce(hello, home);
    state.SetIterationTime(ours.firstPaintMs / 1e3);
    paint.push_back(ours.firstPaintMs);
    helloPaint.push_back(theirs.firstPaintMs);
    rss.push_back(ours.peakRssMB);
    helloRss.push_back(theirs.peakRssMB);
    cpu.push_back(ours.cpuMs);
    helloCpu.push_back(theirs.cpuMs);
  }
  state.counters["first_paint_ms"] = Median(paint);
  state.counters["hello_first_paint_ms"] = Median(helloPaint);
  state.counters["first_paint_ratio"] = Median(paint) / Median(helloPaint);
  state.counters["peak_rss_MB"] = Median(rss);
  state.counters["hello_peak_rss_MB"] = Median(helloRss);
  state.counters["cpu_ms"] = Median(cpu);
  state.counters["hello_cpu_ms"] = Median(helloCpu);
}
BENCHMARK(BM_StartUpAgainstHelloWorld)
    ->Iterations(30)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
