// A scroll step of the real view: the main window on Qt's offscreen platform
// with a 10000 x 10000 map (200,000 pixels a side) loaded once through its
// menu, given a key (Down: 8 pixels; PageDown: a page) and then its events,
// so that the step includes the repaint it causes. Each measurement is the
// benchmark program run again as the scroll probe (RunScrollProbe), at the
// device pixel ratio QT_SCALE_FACTOR gives it, 1 or 2.
//
// The time is the probe's CPU time, all threads, per step, over its steps
// after a few that make the glyphs for that ratio; wall_ms_per_step is the
// wall time, pixels_per_step how far it scrolled and paints_per_step how
// often the view was painted. There is no
// baseline in the run: the step is held to absolute figures.
#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bench/bench_maps.h"
#include "bench/program_run.h"
#include "bench/scroll_probe.h"
#include "tests/support/temp_dir.h"
#include "windows/qt/Unit1.h"
#include "windows/qt/Unit2.h"

namespace {

constexpr int kWarmUpSteps = 5;

int64_t ProcessCpuNs() {
  timespec now;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// Counts the paint events a widget gets and lets them through.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

// Gives the event loop turns until nothing is left to do: the key's scroll
// and the repaint that follows it.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void WaitUntilExposed(QWidget& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(window.windowHandle() && window.windowHandle()->isExposed())) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the main window was never shown");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  Settle();
}

void Step(QWidget& box, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&box, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(&box, &release);
  Settle();
}

}  // namespace

int RunScrollProbe(const std::string& mapFile, int key, int steps) {
  TForm1 form1;
  Form1 = &form1;
  TForm2 form2;
  Form2 = &form2;
  form1.answerFileDialog = [&mapFile](QFileDialog&) { return QString::fromStdString(mapFile); };
  form1.show();
  form1.activateWindow();
  WaitUntilExposed(form1);
  form1.Nastmapu1->trigger();
  Settle();

  QAbstractScrollArea& box = *form1.ScrollBox;
  box.setFocus();
  const QScrollBar& down = *box.verticalScrollBar();
  if (down.maximum() == 0) throw std::runtime_error("the map was not loaded");
  PaintCount count(box.viewport());
  for (int i = 0; i < kWarmUpSteps; ++i) Step(box, key);

  count.paints = 0;
  int taken = 0;
  const int top = down.value();
  const int64_t cpuStart = ProcessCpuNs();
  const int64_t wallStart = MonotonicNs();
  for (; taken < steps && down.value() < down.maximum(); ++taken) Step(box, key);
  const int64_t cpu = ProcessCpuNs() - cpuStart;
  const int64_t wall = MonotonicNs() - wallStart;
  std::printf("%lld %lld %d %d %d %g\n", static_cast<long long>(cpu), static_cast<long long>(wall),
              taken, down.value() - top, count.paints, box.viewport()->devicePixelRatioF());
  Form1 = nullptr;
  Form2 = nullptr;
  return 0;
}

namespace {

constexpr int kStepsAProbe = 300;

void BM_ScrollStep(benchmark::State& state, Qt::Key key, int ratio) {
  const std::string& map = MapFileOf(10000, 10000);
  const TempDir home;
  double stepsTaken = 0, wallNs = 0, scrolled = 0, paints = 0, deviceRatio = 0;
  for (auto _ : state) {
    const ProgramRun run =
        RunProgram({ThisExecutable(), kScrollProbeFlag, map, std::to_string(key),
                    std::to_string(kStepsAProbe)},
                   {"QT_SCALE_FACTOR=" + std::to_string(ratio), "XDG_RUNTIME_DIR=" + home.path(),
                    "XDG_CONFIG_HOME=" + home.path()});
    double cpu = 0, wall = 0, taken = 0, pixels = 0, painted = 0;
    std::istringstream report(run.output);
    if (!(report >> cpu >> wall >> taken >> pixels >> painted >> deviceRatio) || taken == 0)
      throw std::runtime_error("the scroll probe gave no report: " + run.output);
    state.SetIterationTime(cpu / taken / 1e9);
    stepsTaken += taken;
    wallNs += wall;
    scrolled += pixels;
    paints += painted;
  }
  state.counters["wall_ms_per_step"] = wallNs / stepsTaken / 1e6;
  state.counters["pixels_per_step"] = scrolled / stepsTaken;
  state.counters["paints_per_step"] = paints / stepsTaken;
  state.counters["device_pixel_ratio"] = deviceRatio;
}

void Probes(benchmark::internal::Benchmark* b) {
  b->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_ScrollStep, Down_ratio1, Qt::Key_Down, 1)->Apply(Probes);
BENCHMARK_CAPTURE(BM_ScrollStep, PageDown_ratio1, Qt::Key_PageDown, 1)->Apply(Probes);
BENCHMARK_CAPTURE(BM_ScrollStep, Down_ratio2, Qt::Key_Down, 2)->Apply(Probes);
BENCHMARK_CAPTURE(BM_ScrollStep, PageDown_ratio2, Qt::Key_PageDown, 2)->Apply(Probes);

}  // namespace
