#include "windows/picture_view.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "platform/surface.h"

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

}  // namespace

PictureView::PictureView(const Surface& picture, QWidget* parent)
    : QAbstractScrollArea(parent), picture_(picture) {
  setObjectName(QStringLiteral("ScrollBox"));
  setFrameShape(QFrame::NoFrame);
  viewport()->setBackgroundRole(QPalette::Window);  // where the image shows no picture
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(kScrollStep);
    bar->setTracking(false);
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

void PictureView::scrollContentsBy(int, int) {
  FollowScroll();
}

// The label scrolls along with the image, which the viewport paints anew. Far
// out of view it waits at a place that no coordinate overflows.
void PictureView::FollowScroll() {
  if (label_) {
    constexpr int64_t kFar = int64_t{1} << 30;
    const auto place = [](int64_t at) { return static_cast<int>(std::max(at, -kFar)); };
    label_->move(place(labelPlace_.x() - ScrollLeft()), place(labelPlace_.y() - ScrollTop()));
  }
  viewport()->update();
}

void PictureView::resizeEvent(QResizeEvent*) {
  FitScrollBars();
}

// Paints the picture in the part of the image that the event asks for; where
// the image has no picture the viewport shows its background.
void PictureView::paintEvent(QPaintEvent* event) {
  if (!picture_.HasPicture()) return;
  // Where the picture's origin is on the viewport.
  const int64_t x = image_.left - ScrollLeft();
  const int64_t y = image_.top - ScrollTop();
  const QRect dirty = event->rect();
  const int64_t left = std::max<int64_t>(0, dirty.x() - x);
  const int64_t top = std::max<int64_t>(0, dirty.y() - y);
  const int64_t right =
      std::min<int64_t>({image_.width, picture_.Width(), int64_t{dirty.x()} + dirty.width() - x});
  const int64_t bottom = std::min<int64_t>(
      {image_.height, picture_.Height(), int64_t{dirty.y()} + dirty.height() - y});
  if (left >= right || top >= bottom) return;
  QPainter painter(viewport());
  painter.translate(static_cast<qreal>(x), static_cast<qreal>(y));
  picture_.Paint(painter, QRect(static_cast<int>(left), static_cast<int>(top),
                                static_cast<int>(right - left), static_cast<int>(bottom - top)));
}
