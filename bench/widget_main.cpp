// The window benchmarks' main: Qt's offscreen platform and the program's
// start-up settings. Run with kScrollProbeFlag, the program is the scroll
// probe of scroll_bench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>
#include <string_view>

#include "bench/scroll_probe.h"
#include "windows/qt/window_style.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  PaintWithOneHelperThread();
  if (argc == 5 && std::string_view(argv[1]) == kScrollProbeFlag)
    return RunScrollProbe(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
