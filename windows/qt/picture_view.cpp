#include "windows/qt/picture_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "map/map_picture.h"
#include "windows/qt/picture_paint.h"

namespace {

constexpr int kScrollStep = 8;

// A scroll bar counts in int, offsets here are 64-bit. The content reaches
// 24 + (2^31 - 1) pixels down at most, so what is left to scroll exceeds a
// bar's count only in a viewport less than 24 pixels tall. The bar then spans
// its whole count and one unit of it is reach / INT_MAX pixels (a hair more
// than one), so that its end still shows the content's end. Otherwise a
// bar's value is the offset itself.
int BarCount(int64_t reach) {
  return static_cast<int>(std::min<int64_t>(reach, INT_MAX));
}

int64_t OffsetOf(const QScrollBar& bar, int64_t reach) {
  if (reach <= INT_MAX) return bar.value();
  return (int64_t{bar.value()} * reach + INT_MAX / 2) / INT_MAX;
}

void SetOffset(QScrollBar& bar, int64_t reach, int64_t offset) {
  offset = std::clamp<int64_t>(offset, 0, reach);
  bar.setValue(
      static_cast<int>(reach <= INT_MAX ? offset : (offset * INT_MAX + reach / 2) / reach));
}

}  // namespace

PictureView::PictureView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("ScrollBox"));
  setFrameShape(QFrame::NoFrame);
  viewport()->setBackgroundRole(QPalette::Window);    // where the image shows no picture
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);  // paintEvent paints every pixel
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(kScrollStep);
    bar->setTracking(false);
    bar->installEventFilter(this);
  }
  FitContent();
}

void PictureView::ScrollAlong(QLabel& label) {
  label_ = &label;
  labelPlace_ = label.geometry();
  FitContent();
}

void PictureView::SizeImage(int64_t width, int64_t height) {
  image_.width = width;
  image_.height = height;
  FitContent();
}

void PictureView::ScrollToTopLeft() {
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void PictureView::FitContent() {
  contentWidth_ =
      std::max<int64_t>(labelPlace_.x() + labelPlace_.width(), image_.left + image_.width);
  contentHeight_ =
      std::max<int64_t>(labelPlace_.y() + labelPlace_.height(), image_.top + image_.height);
  FitScrollBars();
}

// A bar in a direction only where the content is larger than the viewport;
// a page is the visible extent.
void PictureView::FitScrollBars() {
  QSize visible = viewport()->size();
  // Bars still shown for a larger content must not keep each other needed:
  // a content that fits the viewport without bars needs none.
  const QSize largest = maximumViewportSize();
  if (contentWidth_ <= largest.width() && contentHeight_ <= largest.height()) visible = largest;
  reachAcross_ = std::max<int64_t>(0, contentWidth_ - visible.width());
  reachDown_ = std::max<int64_t>(0, contentHeight_ - visible.height());
  QScrollBar* across = horizontalScrollBar();
  QScrollBar* down = verticalScrollBar();
  across->setPageStep(visible.width());
  down->setPageStep(visible.height());
  across->setRange(0, BarCount(reachAcross_));
  down->setRange(0, BarCount(reachDown_));
  FollowScroll();
}

int64_t PictureView::ScrollLeft() const {
  return OffsetOf(*horizontalScrollBar(), reachAcross_);
}

int64_t PictureView::ScrollTop() const {
  return OffsetOf(*verticalScrollBar(), reachDown_);
}

// The bars count in int, and not in pixels beyond INT_MAX: the content moves by
// what its 64-bit offsets changed since it was last placed. What stays in view
// is moved on the screen and only what comes into view is painted, where
// moving the device pixels gives exactly what painting them would.
void PictureView::scrollContentsBy(int, int) {
  const int64_t dx = shownLeft_ - ScrollLeft();
  const int64_t dy = shownTop_ - ScrollTop();
  if (dx == 0 && dy == 0) return;
  if (!MovesExactly(dx, dy)) {
    FollowScroll();
    return;
  }
  shownLeft_ = ScrollLeft();
  shownTop_ = ScrollTop();
  viewport()->scroll(static_cast<int>(dx), static_cast<int>(dy));  // the label along
  PlaceLabel();
}

// Something stays in view, and it moves by whole device pixels: a step of
// 1 pixel at 1.25 device pixels a pixel is painted anew.
bool PictureView::MovesExactly(int64_t dx, int64_t dy) const {
  const QWidget& view = *viewport();
  if (std::abs(dx) >= view.width() || std::abs(dy) >= view.height()) return false;
  const qreal ratio = view.devicePixelRatioF();
  const auto whole = [ratio](int64_t pixels) {
    const double devicePixels = static_cast<double>(pixels) * ratio;
    return devicePixels == std::floor(devicePixels);
  };
  return whole(dx) && whole(dy);
}

// The label and the image placed at the scroll offsets, the whole viewport
// painted anew.
void PictureView::FollowScroll() {
  shownLeft_ = ScrollLeft();
  shownTop_ = ScrollTop();
  PlaceLabel();
  viewport()->update();
}

// The label scrolls along with the image. Far out of view it waits at a place
// that no coordinate overflows, in device pixels too: 2^24 pixels away, an
// int's reach at any device pixel ratio below 128.
void PictureView::PlaceLabel() {
  if (!label_) return;
  constexpr int64_t kFar = int64_t{1} << 24;
  const auto place = [](int64_t at) { return static_cast<int>(std::max(at, -kFar)); };
  label_->move(place(labelPlace_.x() - shownLeft_), place(labelPlace_.y() - shownTop_));
}

void PictureView::ScrollBy(int64_t dx, int64_t dy) {
  SetOffset(*horizontalScrollBar(), reachAcross_, ScrollLeft() + dx);
  SetOffset(*verticalScrollBar(), reachDown_, ScrollTop() + dy);
}

void PictureView::keyPressEvent(QKeyEvent* event) {
  const bool home = event->key() == Qt::Key_Home;
  const bool end = event->key() == Qt::Key_End;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool control = modifiers == Qt::ControlModifier;
  if (!(home || end) || !(control || modifiers == Qt::NoModifier)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  const auto toEnd = end ? QAbstractSlider::SliderToMaximum : QAbstractSlider::SliderToMinimum;
  verticalScrollBar()->triggerAction(toEnd);
  if (control) horizontalScrollBar()->triggerAction(toEnd);
  event->accept();
}

void PictureView::wheelEvent(QWheelEvent* event) {
  Wheel(*event, event->modifiers() & Qt::ShiftModifier);
  event->accept();
}

// The scroll bars' own wheel steps are their arrows' 8 pixels, and Shift
// would make them pages: over the bars the wheel moves as over the view.
bool PictureView::eventFilter(QObject* watched, QEvent* event) {
  const bool across = watched == horizontalScrollBar();
  if (event->type() != QEvent::Wheel || !(across || watched == verticalScrollBar()))
    return QAbstractScrollArea::eventFilter(watched, event);
  auto& wheel = *static_cast<QWheelEvent*>(event);
  Wheel(wheel, across || (wheel.modifiers() & Qt::ShiftModifier));
  return true;
}

void PictureView::Wheel(const QWheelEvent& event, bool sideways) {
  QPoint pixels = event.pixelDelta();
  if (pixels.isNull()) {
    // 120 is a notch; a finer wheel turns by parts of one.
    wheelLeft_ += event.angleDelta() * (CellSize * QApplication::wheelScrollLines());
    pixels = wheelLeft_ / 120;
    wheelLeft_ -= pixels * 120;
  }
  if (sideways && pixels.x() == 0) pixels = QPoint(pixels.y(), 0);
  // The content moves with the wheel: turned away from the user, it comes down.
  ScrollBy(-pixels.x(), -pixels.y());
}

void PictureView::resizeEvent(QResizeEvent*) {
  FitScrollBars();
}

// Paints what the event asks for: the picture where the image shows it, the
// window's colour everywhere else. The viewport is opaque, so Qt fills no
// background under the picture first.
void PictureView::paintEvent(QPaintEvent* event) {
  const QRect shown = PictureInView();
  QPainter painter(viewport());
  // The colour reaches a pixel into the picture, which paints over it: at a
  // fractional device pixel ratio no device pixel at the edge is left out.
  const QBrush& colour = viewport()->palette().brush(viewport()->backgroundRole());
  for (const QRect& rect : event->region() - shown.adjusted(1, 1, -1, -1))
    painter.fillRect(rect, colour);
  if (shown.isEmpty()) return;
  // The picture's origin on the viewport; every place of the picture in view
  // fits an int.
  const int64_t x = image_.left - shownLeft_;
  const int64_t y = image_.top - shownTop_;
  painter.translate(static_cast<qreal>(x), static_cast<qreal>(y));
  for (const QRect& rect : event->region() & shown) {
    const QRect area = rect.translated(static_cast<int>(-x), static_cast<int>(-y));
    PaintArea(MapPicture, painter, area, spare_);
  }
}

// The part of the viewport where the image shows the picture.
QRect PictureView::PictureInView() const {
  if (!MapPicture.HasPicture()) return {};
  const int64_t x = image_.left - shownLeft_;
  const int64_t y = image_.top - shownTop_;
  const int64_t width = std::min<int64_t>(image_.width, MapPicture.Width());
  const int64_t height = std::min<int64_t>(image_.height, MapPicture.Height());
  const auto within = [](int64_t at, int size) {
    return static_cast<int>(std::clamp<int64_t>(at, 0, size));
  };
  const QSize view = viewport()->size();
  const int left = within(x, view.width()), right = within(x + width, view.width());
  const int top = within(y, view.height()), bottom = within(y + height, view.height());
  return QRect(left, top, right - left, bottom - top);
}
