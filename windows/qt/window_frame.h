#pragma once

#include <QMargins>
#include <QRect>

#include <functional>

class QWidget;

// The frame the window manager has put around a top-level window: none where
// there is no window manager, and none known before the window is first shown.
QMargins FrameOf(const QWidget& window);

// Calls `fit` once with the window's frame, as soon as the window manager has
// put one around the window: at once if it already has. The window must have
// its native window (QWidget::create, or shown once).
void WhenFramed(QWidget& window, std::function<void(const QMargins&)> fit);

// Gives the window the place and size that make its outer rectangle, the frame
// `frame` included, `outer`.
void PlaceOuter(QWidget& window, const QRect& outer, const QMargins& frame);

// The outer rectangle `outer` moved just enough to lie within `area`; only if
// it is larger than the area even so, it is shrunk to the area's size too.
QRect FitWithin(const QRect& outer, const QRect& area);

// `outer` fitted within the available area (the screen without its panels) of
// the screen that holds its centre, else of the primary screen.
QRect OnScreen(const QRect& outer);

// Moves the window, and shrinks it if moving is not enough, so that its outer
// rectangle, the frame `frame` included, lies on its screen's available area.
// A window that lies there already keeps its place and size.
void KeepOnScreen(QWidget& window, const QMargins& frame);
