#pragma once

#include <windows.h>

#include <cstdint>

#include "picture/glyphs.h"
#include "picture/surface.h"
#include "windows/win32/gdi_glyphs.h"

// The main window's client area, which scrolls its content: Label1 above the
// image Image1, which shows its picture unscaled from its top-left corner, at
// the screen's own pixels. A side of the picture may be 2^31 - 1 pixels, more
// than any window, so the image is no window: the client area paints the part
// of it in view, and the scroll offsets are 64-bit, in the screen's pixels.
class PictureView {
  // The map font's glyphs as GDI draws them, made before the picture that
  // draws with them.
  GdiGlyphs glyphSource_;
  Glyphs glyphs_{glyphSource_};

 public:
  PictureView();
  PictureView(const PictureView&) = delete;
  PictureView& operator=(const PictureView&) = delete;

  // The picture Image1 shows, which it owns: the map last loaded.
  Surface MapPicture{glyphs_};

  // The window whose client area this is, and the label that scrolls along.
  void Attach(HWND window, HWND label);
  // The layout at the window's scale: the label's and the image's places in
  // the content, in the window's pixels, and the screen's pixels a pixel of
  // the picture.
  void Lay(const RECT& labelPlace, POINT imageTopLeft, double pictureScale);

  // The image takes a size in the window's pixels (before the first load),
  // or a picture's size in its own pixels; the content and the scroll bars
  // follow.
  void SizeImageInPixels(int64_t width, int64_t height);
  void SizeImage(int64_t pictureWidth, int64_t pictureHeight);
  // Both scroll bars to their start: Label1 and the image's top-left corner in view.
  void ScrollToTopLeft();

  // The window's messages for the view.
  void Resized();
  void ScrollBar(int bar, int request);  // SB_HORZ or SB_VERT, and the bar's SB_ request
  // The arrows (8 pixels), PageUp and PageDown (a page), Home and End to the
  // top and the bottom, with Ctrl to the top-left and bottom-right corners.
  bool Key(WPARAM key);
  // A notch of the wheel moves a row of cells for each of the system's wheel
  // lines; with Shift, or WM_MOUSEHWHEEL, the wheel scrolls sideways.
  void Wheel(int delta, bool sideways);
  void Paint();

  int64_t ContentWidth() const { return contentWidth_; }
  int64_t ContentHeight() const { return contentHeight_; }
  int64_t ScrollLeft() const { return left_; }
  int64_t ScrollTop() const { return top_; }

 private:
  struct Axis;
  void FitContent();
  void FitScrollBars();
  void ScrollTo(int64_t left, int64_t top);
  void PlaceLabel();
  void ShowBarPositions();
  int64_t PixelsOf(int32_t pictureLength) const;
  Placement PicturePlacement() const;
  void PaintPicture(HDC dc, const RECT& area);

  HWND window_ = nullptr;
  HWND label_ = nullptr;
  RECT labelPlace_{};
  POINT imageTopLeft_{0, 24};
  int64_t imageWidth_ = 217, imageHeight_ = 225;
  double pictureScale_ = 1;
  int64_t contentWidth_ = 0, contentHeight_ = 0;
  int64_t visibleWidth_ = 0, visibleHeight_ = 0;
  // The content's point at the client area's top-left corner.
  int64_t left_ = 0, top_ = 0;
  int wheelLeft_ = 0, wheelAcross_ = 0;  // turned and not yet scrolled, in pixels × WHEEL_DELTA
  bool fitting_ = false;
};
