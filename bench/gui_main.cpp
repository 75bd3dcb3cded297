// The benchmarks' main: the map picture is drawn with Qt's glyphs, which need
// a QGuiApplication, and benchmarks run without a display. Run with
// kLoadProbeFlag and a map, the program is the load probe of load_bench.cpp.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <string_view>

#include "bench/bench_maps.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::string_view(argv[1]) == kLoadProbeFlag) return RunLoadProbe(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
