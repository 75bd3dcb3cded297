#include "windows/qt/window_frame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Watches the events of a window's native window until the window manager has
// framed it, then fits the window once and goes.
class FrameWatch : public QObject {
 public:
  FrameWatch(QWidget& window, std::function<void(const QMargins&)> fit)
      : QObject(&window), window_(window), fit_(std::move(fit)) {
    window.windowHandle()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QMargins frame = FrameOf(window_);
    if (!fitted_ && !frame.isNull()) {
      fitted_ = true;  // fitting sends events of its own to this filter
      watched->removeEventFilter(this);
      fit_(frame);
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& window_;
  std::function<void(const QMargins&)> fit_;
  bool fitted_ = false;
};

}  // namespace

QMargins FrameOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

void WhenFramed(QWidget& window, std::function<void(const QMargins&)> fit) {
  const QMargins frame = FrameOf(window);
  if (frame.isNull()) {
    new FrameWatch(window, std::move(fit));  // owned by the window
  } else {
    fit(frame);
  }
}

void PlaceOuter(QWidget& window, const QRect& outer, const QMargins& frame) {
  // The client area's own place: a place given with move() is taken as the
  // frame's, which the window system does not know before it has drawn one.
  window.setGeometry(outer.marginsRemoved(frame));
}

QRect FitWithin(const QRect& outer, const QRect& area) {
  // Shrinking first and then moving gives the same as moving to the area's
  // edge and then shrinking what still reaches beyond it.
  const QSize size = outer.size().boundedTo(area.size());
  const int x = std::clamp(outer.x(), area.x(), area.x() + area.width() - size.width());
  const int y = std::clamp(outer.y(), area.y(), area.y() + area.height() - size.height());
  return QRect(QPoint(x, y), size);
}

QRect OnScreen(const QRect& outer) {
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return outer;
  return FitWithin(outer, screen->availableGeometry());
}

void KeepOnScreen(QWidget& window, const QMargins& frame) {
  const QRect outer(window.pos(), window.size().grownBy(frame));
  const QRect fitted = OnScreen(outer);
  if (fitted != outer) PlaceOuter(window, fitted, frame);
}
