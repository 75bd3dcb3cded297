#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Text between the core's UTF-8 and the system's UTF-16.
std::wstring Wide(const std::string& utf8);
std::string Utf8(const std::wstring& wide);

// The dots per inch of the window's monitor (96 at 100 %), or of the screen
// where the system cannot tell them for a window.
int WindowDpi(HWND window);

// The outer size of a window whose client area is width by height at `dpi`.
SIZE OuterSize(int width, int height, DWORD style, DWORD extendedStyle, bool menu, int dpi);

// The windows' look: "MS Sans Serif" (or where the system has it at no such
// height, the font that followed it, see FontFace), 11 pixels high at 96
// dots per inch, scaled with the monitor's dots per inch. Their layout is
// designed for that font at a text height of 13 pixels, and is scaled by the
// text height the font really has.
class WindowStyle {
 public:
  explicit WindowStyle(int dpi);
  ~WindowStyle();
  WindowStyle(const WindowStyle&) = delete;
  WindowStyle& operator=(const WindowStyle&) = delete;

  HFONT Font() const { return font_; }
  int Dpi() const { return dpi_; }
  // A designed length in pixels of this window.
  int Scale(int designed) const { return MulDiv(designed, textHeight_, kDesignedTextHeight); }

 private:
  static constexpr int kDesignedTextHeight = 13;
  HFONT font_;
  int dpi_;
  int textHeight_ = kDesignedTextHeight;
};

// A label of `parent`: its caption in one line at the designed place,
// designed size, or larger where its text needs more.
HWND PlaceLabel(HWND parent, int id, const RECT& designed, const wchar_t* caption,
                const WindowStyle& style);
// The label laid out anew, for a style of another scale.
void FitLabel(HWND label, const RECT& designed, const WindowStyle& style);

// A bitmap of width by height pixels of the screen's 32-bit format, its top
// row first at `bits`, for `dc`; null when the memory cannot be had.
HBITMAP TopDownBitmap(HDC dc, int width, int height, void** bits);

// The window's face colour (clBtnFace) as the picture's pixels have colours.
unsigned int FaceColor();

// The first monitor's rectangle of the active window, else of `fallback`,
// else of the first monitor: the whole monitor, task bar included.
RECT MonitorOfActiveWindow(HWND fallback);

// The program's other windows disabled for as long as this lives, as a
// window modal to the whole program has them, and enabled again after: the
// thread's visible and enabled top-level windows but `except`.
class OtherWindowsDisabled {
 public:
  explicit OtherWindowsDisabled(HWND except);
  ~OtherWindowsDisabled();
  OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
  OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

 private:
  static BOOL CALLBACK Disable(HWND window, LPARAM self);

  HWND except_;
  std::vector<HWND> disabled_;
};
