#include "windows/win32/picture_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "windows/win32/window_style.h"

namespace {

constexpr int kScrollStep = 8;
constexpr int kCellRow = 20;  // the map's cell size, a wheel line

// A scroll bar counts in int. Up to this many pixels of content it counts in
// pixels; a larger content (a picture's side may be 2^31 - 1 pixels, and more
// of the screen's at a scale above 100 %) is counted in this many units, its
// ends still the content's ends. The 64-bit offsets stay the view's own: the
// bars only show them and are read back at a drag of the thumb.
constexpr int64_t kBarLimit = int64_t{1} << 30;

struct BarCount {
  int max, page;     // the bar's nMax and nPage, nMin being 0
  int64_t reach;     // pixels the content scrolls
  int64_t lastUnit;  // the bar's last position
};

BarCount CountFor(int64_t content, int64_t visible) {
  const int64_t reach = std::max<int64_t>(0, content - visible);
  if (content <= kBarLimit)
    return {static_cast<int>(std::max<int64_t>(content - 1, 0)), static_cast<int>(visible), reach,
            reach};
  const auto page = static_cast<int>(std::clamp<int64_t>(
      static_cast<int64_t>(static_cast<double>(visible) * kBarLimit / content), 1, kBarLimit));
  return {static_cast<int>(kBarLimit - 1), page, reach, kBarLimit - page};
}

int UnitOf(const BarCount& count, int64_t offset) {
  if (count.reach == count.lastUnit || count.reach == 0) return static_cast<int>(offset);
  return static_cast<int>(std::llround(static_cast<double>(offset) * count.lastUnit /
                                       static_cast<double>(count.reach)));
}

int64_t OffsetOf(const BarCount& count, int unit) {
  if (count.reach == count.lastUnit || count.lastUnit == 0) return unit;
  if (unit >= count.lastUnit) return count.reach;
  return std::llround(static_cast<double>(unit) * count.reach /
                      static_cast<double>(count.lastUnit));
}

}  // namespace

PictureView::PictureView() = default;

void PictureView::Attach(HWND window, HWND label) {
  window_ = window;
  label_ = label;
}

void PictureView::Lay(const RECT& labelPlace, POINT imageTopLeft, double pictureScale) {
  labelPlace_ = labelPlace;
  imageTopLeft_ = imageTopLeft;
  pictureScale_ = pictureScale;
  FitContent();
}

// Picture pixels to the screen's, as the picture is painted: whole offsets
// keep every pixel's place when the view scrolls.
int64_t PictureView::PixelsOf(int32_t pictureLength) const {
  return static_cast<int64_t>(std::floor(pictureScale_ * pictureLength + 0.5));
}

void PictureView::SizeImageInPixels(int64_t width, int64_t height) {
  imageWidth_ = width;
  imageHeight_ = height;
  FitContent();
}

void PictureView::SizeImage(int64_t pictureWidth, int64_t pictureHeight) {
  SizeImageInPixels(PixelsOf(static_cast<int32_t>(pictureWidth)),
                    PixelsOf(static_cast<int32_t>(pictureHeight)));
}

void PictureView::ScrollToTopLeft() {
  ScrollTo(0, 0);
}

void PictureView::FitContent() {
  contentWidth_ = std::max<int64_t>(labelPlace_.right, imageTopLeft_.x + imageWidth_);
  contentHeight_ = std::max<int64_t>(labelPlace_.bottom, imageTopLeft_.y + imageHeight_);
  FitScrollBars();
}

// A bar in a direction only where the content is larger than the client
// area; a page is the visible extent. Showing or hiding a bar resizes the
// client area, which brings the window here again: that turn is left out.
void PictureView::FitScrollBars() {
  if (!window_ || fitting_) return;
  fitting_ = true;
  RECT client;
  GetClientRect(window_, &client);
  const LONG style = GetWindowLongW(window_, GWL_STYLE);
  const int barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
  // The room without bars, whichever are shown now.
  const int64_t roomWidth = client.right + ((style & WS_VSCROLL) ? barWidth : 0);
  const int64_t roomHeight = client.bottom + ((style & WS_HSCROLL) ? barHeight : 0);
  bool across = contentWidth_ > roomWidth, down = contentHeight_ > roomHeight;
  down = down || (across && contentHeight_ > roomHeight - barHeight);
  across = across || (down && contentWidth_ > roomWidth - barWidth);
  visibleWidth_ = std::max<int64_t>(0, roomWidth - (down ? barWidth : 0));
  visibleHeight_ = std::max<int64_t>(0, roomHeight - (across ? barHeight : 0));
  ShowScrollBar(window_, SB_HORZ, across);
  ShowScrollBar(window_, SB_VERT, down);
  fitting_ = false;
  ScrollTo(left_, top_);
}

void PictureView::ShowBarPositions() {
  for (const int bar : {SB_HORZ, SB_VERT}) {
    const bool horizontal = bar == SB_HORZ;
    const BarCount count = CountFor(horizontal ? contentWidth_ : contentHeight_,
                                    horizontal ? visibleWidth_ : visibleHeight_);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMax = count.reach > 0 ? count.max : 0;
    info.nPage = count.reach > 0 ? static_cast<UINT>(count.page) : 0;
    info.nPos = UnitOf(count, horizontal ? left_ : top_);
    if (count.reach > 0) SetScrollInfo(window_, bar, &info, TRUE);
  }
}

// The content moves by what its offsets changed: what stays in view is moved
// on the screen, the rest painted.
void PictureView::ScrollTo(int64_t left, int64_t top) {
  left = std::clamp<int64_t>(left, 0, std::max<int64_t>(0, contentWidth_ - visibleWidth_));
  top = std::clamp<int64_t>(top, 0, std::max<int64_t>(0, contentHeight_ - visibleHeight_));
  const int64_t dx = left_ - left, dy = top_ - top;
  left_ = left;
  top_ = top;
  if (window_) {
    if (std::llabs(dx) < visibleWidth_ && std::llabs(dy) < visibleHeight_) {
      if (dx != 0 || dy != 0)
        ScrollWindowEx(window_, static_cast<int>(dx), static_cast<int>(dy), nullptr, nullptr,
                       nullptr, nullptr, SW_INVALIDATE | SW_SCROLLCHILDREN);
    } else {
      InvalidateRect(window_, nullptr, FALSE);
    }
    PlaceLabel();
    ShowBarPositions();
  }
}

// The label scrolls along with the image. Far out of view it waits at a place
// that no coordinate overflows.
void PictureView::PlaceLabel() {
  if (!label_) return;
  constexpr int64_t kFar = int64_t{1} << 30;
  const auto place = [](int64_t at) { return static_cast<int>(std::max(at, -kFar)); };
  SetWindowPos(label_, nullptr, place(labelPlace_.left - left_), place(labelPlace_.top - top_), 0,
               0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void PictureView::Resized() {
  FitScrollBars();
}

void PictureView::ScrollBar(int bar, int request) {
  const bool horizontal = bar == SB_HORZ;
  const int64_t visible = horizontal ? visibleWidth_ : visibleHeight_;
  const int64_t at = horizontal ? left_ : top_;
  const int64_t step = std::max<int64_t>(1, std::llround(kScrollStep * pictureScale_));
  int64_t to = at;
  switch (request) {
    case SB_LINEUP:
      to = at - step;
      break;
    case SB_LINEDOWN:
      to = at + step;
      break;
    case SB_PAGEUP:
      to = at - visible;
      break;
    case SB_PAGEDOWN:
      to = at + visible;
      break;
    case SB_TOP:
      to = 0;
      break;
    case SB_BOTTOM:
      to = INT64_MAX / 2;
      break;
    case SB_THUMBPOSITION: {  // the thumb takes effect where it is let go
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(window_, bar, &info);
      to = OffsetOf(CountFor(horizontal ? contentWidth_ : contentHeight_, visible), info.nTrackPos);
      break;
    }
    default:
      return;  // SB_THUMBTRACK, SB_ENDSCROLL
  }
  ScrollTo(horizontal ? to : left_, horizontal ? top_ : to);
}

bool PictureView::Key(WPARAM key) {
  const bool control = GetKeyState(VK_CONTROL) < 0;
  switch (key) {
    case VK_LEFT:
      ScrollBar(SB_HORZ, SB_LINEUP);
      return true;
    case VK_RIGHT:
      ScrollBar(SB_HORZ, SB_LINEDOWN);
      return true;
    case VK_UP:
      ScrollBar(SB_VERT, SB_LINEUP);
      return true;
    case VK_DOWN:
      ScrollBar(SB_VERT, SB_LINEDOWN);
      return true;
    case VK_PRIOR:
      ScrollBar(SB_VERT, SB_PAGEUP);
      return true;
    case VK_NEXT:
      ScrollBar(SB_VERT, SB_PAGEDOWN);
      return true;
    case VK_HOME:
    case VK_END: {
      const int64_t end = key == VK_END ? INT64_MAX / 2 : 0;
      ScrollTo(control ? end : left_, end);
      return true;
    }
    default:
      return false;
  }
}

void PictureView::Wheel(int delta, bool sideways) {
  UINT lines = 3;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  int& left = sideways ? wheelAcross_ : wheelLeft_;
  if (lines == WHEEL_PAGESCROLL) {
    left += delta;
    const int pages = left / WHEEL_DELTA;
    left -= pages * WHEEL_DELTA;
    const int64_t page = sideways ? visibleWidth_ : visibleHeight_;
    if (sideways)
      ScrollTo(left_ - pages * page, top_);
    else
      ScrollTo(left_, top_ - pages * page);
    return;
  }
  // A finer wheel turns by parts of a notch, kept until they make a pixel.
  const int row = static_cast<int>(std::llround(kCellRow * pictureScale_));
  left += delta * row * static_cast<int>(lines);
  const int pixels = left / WHEEL_DELTA;
  left -= pixels * WHEEL_DELTA;
  // Turned away from the user, the wheel brings the content down.
  if (sideways)
    ScrollTo(left_ - pixels, top_);
  else
    ScrollTo(left_, top_ - pixels);
}

// Where the picture lies on the content's pixels: picture pixel x covers
// columns DeviceX(x) up to DeviceX(x + 1), from Image1's top-left corner on,
// whatever the view's scroll offsets, so that a pixel's block is the same
// wherever the view shows it.
Placement PictureView::PicturePlacement() const {
  return {pictureScale_, static_cast<double>(imageTopLeft_.x), pictureScale_,
          static_cast<double>(imageTopLeft_.y)};
}

// The part `area` of the client area: the window's face colour, and the
// picture where the image shows it. The picture is painted into a buffer that
// holds every block of the pixels it touches whole, so that none at the
// area's edges is left out; only the area goes to the screen.
void PictureView::PaintPicture(HDC dc, const RECT& area) {
  const Placement placement = PicturePlacement();
  // The area in the content's pixels.
  const int64_t left = left_ + area.left, top = top_ + area.top;
  const int64_t right = left_ + area.right, bottom = top_ + area.bottom;
  // The picture's pixels whose blocks meet it, a pixel more on each side.
  const auto first = [](int64_t device, double offset, double scale, int32_t size) {
    const auto at = static_cast<int64_t>(std::floor((device - offset) / scale)) - 1;
    return std::clamp<int64_t>(at, 0, size);
  };
  const auto last = [](int64_t device, double offset, double scale, int32_t size) {
    const auto at = static_cast<int64_t>(std::ceil((device - offset) / scale)) + 1;
    return std::clamp<int64_t>(at, 0, size);
  };
  const Area shown{first(left, placement.offsetX, placement.scaleX, MapPicture.Width()),
                   first(top, placement.offsetY, placement.scaleY, MapPicture.Height()),
                   last(right, placement.offsetX, placement.scaleX, MapPicture.Width()),
                   last(bottom, placement.offsetY, placement.scaleY, MapPicture.Height())};
  const bool any = MapPicture.HasPicture() && shown.left < shown.right && shown.top < shown.bottom;
  const int64_t bufferLeft = any ? std::min(left, placement.DeviceX(shown.left)) : left;
  const int64_t bufferTop = any ? std::min(top, placement.DeviceY(shown.top)) : top;
  const int64_t bufferRight = any ? std::max(right, placement.DeviceX(shown.right)) : right;
  const int64_t bufferBottom = any ? std::max(bottom, placement.DeviceY(shown.bottom)) : bottom;
  const auto width = static_cast<int>(bufferRight - bufferLeft);
  const auto height = static_cast<int>(bufferBottom - bufferTop);
  void* bits = nullptr;
  HBITMAP buffer = TopDownBitmap(dc, width, height, &bits);
  if (!buffer) {
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  auto* pixels = static_cast<Color*>(bits);
  std::fill(pixels, pixels + static_cast<size_t>(width) * height, FaceColor());
  if (any)
    MapPicture.Paint({pixels, width, width, height, bufferLeft, bufferTop, placement}, shown);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ before = SelectObject(memory, buffer);
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory,
         static_cast<int>(left - bufferLeft), static_cast<int>(top - bufferTop), SRCCOPY);
  SelectObject(memory, before);
  DeleteDC(memory);
  DeleteObject(buffer);
}

void PictureView::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  const RECT& area = paint.rcPaint;
  if (area.right > area.left && area.bottom > area.top) PaintPicture(dc, area);
  EndPaint(window_, &paint);
}
