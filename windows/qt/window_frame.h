#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// The frame the window manager has put around a top-level window: none where
// there is no window manager, and none known before the window is first shown.
QMargins FrameOf(const QWidget& window);

// Gives the window the place and size that make its outer rectangle, the frame
// `frame` included, `outer`.
void PlaceOuter(QWidget& window, const QRect& outer, const QMargins& frame);
