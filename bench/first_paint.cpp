// Compiled into a program whose start-up is measured (start_bench.cpp): once
// the first paint of its windows is done, it writes the time on
// CLOCK_MONOTONIC in nanoseconds to its standard output and quits its event
// loop. It starts watching as the application object is made, so the
// program's own main is measured as it is.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

namespace {

// Watches every object's events until the first paint. A window paints all
// its widgets in one pass, so a timer started at the first paint event fires
// once that pass, and the copy to the screen after it, are done.
class FirstPaintWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(0, [] {
        timespec now;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool seen_ = false;
};

void QuitAfterFirstPaint() {
  qApp->installEventFilter(new FirstPaintWatch(qApp));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(QuitAfterFirstPaint)
