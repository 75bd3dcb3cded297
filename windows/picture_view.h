#pragma once

#include <QAbstractScrollArea>
#include <QRect>

#include <cstdint>

class QLabel;
class Surface;

// The main window's scrolled content: Label1 above the image Image1, which
// shows a picture unscaled from its top-left corner. A side of the image may
// be as long as 2^31 - 1 pixels, far beyond what a widget can be, so the image
// is no widget: the viewport paints the part of it that is in view, and the
// scroll offsets are 64-bit.
class PictureView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Where the image stands in the scrolled content.
  struct ImageBox {
    int64_t left, top, width, height;
  };

  explicit PictureView(const Surface& picture, QWidget* parent = nullptr);

  // The label scrolls along from the place it has in the viewport now.
  void ScrollAlong(QLabel& label);

  const ImageBox& Image1() const { return image_; }
  // The image takes a new size; the content and the scroll bars follow.
  void SizeImage(int64_t width, int64_t height);

  // The scrolled content reaches the right and bottom edges of the label and
  // the image; the scroll bars follow it and the visible extent.
  int64_t ContentWidth() const { return contentWidth_; }
  int64_t ContentHeight() const { return contentHeight_; }
  // The point of the content at the viewport's top-left corner.
  int64_t ScrollLeft() const;
  int64_t ScrollTop() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void FitContent();
  void FitScrollBars();
  void FollowScroll();

  const Surface& picture_;
  QLabel* label_ = nullptr;
  QRect labelPlace_;  // in the scrolled content
  ImageBox image_{0, 24, 217, 225};
  int64_t contentWidth_ = 0;
  int64_t contentHeight_ = 0;
  // How far the content scrolls: its extent beyond the visible one.
  int64_t reachAcross_ = 0;
  int64_t reachDown_ = 0;
};
