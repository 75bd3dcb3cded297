// The window benchmarks' main: Qt's offscreen platform, on a screen of
// 1280 x 1024 pixels that the main window fits unchanged, and the program's
// start-up settings. Run with kScrollProbeFlag, the program is the scroll
// probe of scroll_bench.cpp.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>
#include <string_view>

#include "bench/scroll_probe.h"
#include "tests/support/offscreen_screen.h"
#include "tests/support/temp_dir.h"
#include "windows/qt/window_style.h"

int main(int argc, char** argv) {
  const TempDir platform;
  UseOffscreenScreen(platform.path(), 1280, 1024);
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
