#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>

#include "picture/glyphs.h"
#include "picture/surface.h"
#include "windows/qt/qt_glyphs.h"

class QLabel;

// The main window's scrolled content: Label1 above the image Image1, which
// shows a picture unscaled from its top-left corner. A side of the image may
// be as long as 2^31 - 1 pixels, far beyond what a widget can be, so the image
// is no widget: the viewport paints the part of it that is in view, and the
// scroll offsets are 64-bit.
class PictureView : public QAbstractScrollArea {
  Q_OBJECT

  // The map font's glyphs as Qt draws them, made before the picture that
  // draws with them.
  QtGlyphSource glyphSource_;
  Glyphs glyphs_{glyphSource_};

 public:
  // Where the image stands in the scrolled content.
  struct ImageBox {
    int64_t left, top, width, height;
  };

  explicit PictureView(QWidget* parent = nullptr);

  // The picture Image1 shows, which it owns: the map last loaded.
  Surface MapPicture{glyphs_};

  // The label scrolls along from the place it has in the viewport now.
  void ScrollAlong(QLabel& label);

  const ImageBox& Image1() const { return image_; }
  // The image takes a new size; the content and the scroll bars follow.
  void SizeImage(int64_t width, int64_t height);
  // Both scroll bars to their start: Label1 and the image's top-left corner
  // in view.
  void ScrollToTopLeft();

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
  // Besides the arrows (8 pixels) and PageUp and PageDown (a page): Home and
  // End to the top and the bottom, with Ctrl to the top-left and the
  // bottom-right corners.
  void keyPressEvent(QKeyEvent* event) override;
  // A notch of the wheel moves a row of cells for each of the desktop's
  // wheel lines; a touchpad's pixel deltas move by their pixels. With Shift,
  // or over the scroll bar across, the wheel scrolls sideways.
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FitContent();
  void FitScrollBars();
  bool MovesExactly(int64_t dx, int64_t dy) const;
  void FollowScroll();
  void PlaceLabel();
  QRect PictureInView() const;
  void ScrollBy(int64_t dx, int64_t dy);
  void Wheel(const QWheelEvent& event, bool sideways);

  QLabel* label_ = nullptr;
  QRect labelPlace_;  // in the scrolled content
  ImageBox image_{0, 24, 217, 225};
  int64_t contentWidth_ = 0;
  int64_t contentHeight_ = 0;
  // How far the content scrolls: its extent beyond the visible one.
  int64_t reachAcross_ = 0;
  int64_t reachDown_ = 0;
  // The scroll offsets the label and the viewport's pixels are placed at.
  int64_t shownLeft_ = 0;
  int64_t shownTop_ = 0;
  // What the wheel has turned by and not yet scrolled, in pixels × 120.
  QPoint wheelLeft_;
  // The picture's pixels where they cannot be painted straight into the
  // viewport's, made when first needed.
  QImage spare_;
};
