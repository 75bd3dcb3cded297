#include "windows/qt/window_frame.h"

#include <QWidget>
#include <QWindow>

QMargins FrameOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  return handle ? handle->frameMargins() : QMargins();
}

void PlaceOuter(QWidget& window, const QRect& outer, const QMargins& frame) {
  // The client area's own place: a place given with move() is taken as the
  // frame's, which the window system does not know before it has drawn one.
  window.setGeometry(outer.marginsRemoved(frame));
}
