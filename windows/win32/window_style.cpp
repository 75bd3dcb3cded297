#include "windows/win32/window_style.h"

#include <algorithm>

#include "windows/win32/gdi_font.h"

namespace {

// Asked of the system where it has them (Windows 10 and later): the program
// still runs on systems without, at the screen's dots per inch.
template <class Function>
Function* UserFunction(const char* name) {
  return reinterpret_cast<Function*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

int ScreenDpi() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

SIZE TextSize(HWND window, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(window);
  HGDIOBJ before = SelectObject(dc, font);
  RECT bounds{};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &bounds,
            DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, before);
  ReleaseDC(window, dc);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

}  // namespace

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

int WindowDpi(HWND window) {
  static auto* const dpiForWindow = UserFunction<UINT WINAPI(HWND)>("GetDpiForWindow");
  const int dpi = dpiForWindow && window ? static_cast<int>(dpiForWindow(window)) : 0;
  return dpi > 0 ? dpi : ScreenDpi();
}

SIZE OuterSize(int width, int height, DWORD style, DWORD extendedStyle, bool menu, int dpi) {
  static auto* const adjustForDpi =
      UserFunction<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, width, height};
  if (adjustForDpi)
    adjustForDpi(&rect, style, menu, extendedStyle, static_cast<UINT>(dpi));
  else
    AdjustWindowRectEx(&rect, style, menu, extendedStyle);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

WindowStyle::WindowStyle(int dpi) : dpi_(dpi) {
  const int height = MulDiv(11, dpi, USER_DEFAULT_SCREEN_DPI);
  LOGFONTW font{};
  font.lfHeight = -height;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(font.lfFaceName, FontFace(false, height).c_str(), LF_FACESIZE);
  font_ = CreateFontIndirectW(&font);

  HDC screen = GetDC(nullptr);
  HGDIOBJ before = SelectObject(screen, font_);
  TEXTMETRICW metrics{};
  if (GetTextMetricsW(screen, &metrics) && metrics.tmHeight > 0) textHeight_ = metrics.tmHeight;
  SelectObject(screen, before);
  ReleaseDC(nullptr, screen);
}

WindowStyle::~WindowStyle() {
  DeleteObject(font_);
}

HWND PlaceLabel(HWND parent, int id, const RECT& designed, const wchar_t* caption,
                const WindowStyle& style) {
  // No "&" in a caption is an access letter.
  HWND label = CreateWindowExW(0, L"STATIC", caption,
                               WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               GetModuleHandleW(nullptr), nullptr);
  FitLabel(label, designed, style);
  return label;
}

void FitLabel(HWND label, const RECT& designed, const WindowStyle& style) {
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(style.Font()), FALSE);
  const SIZE text = TextSize(label, style.Font(), WindowText(label));
  const int width = std::max<int>(style.Scale(designed.right - designed.left), text.cx);
  const int height = std::max<int>(style.Scale(designed.bottom - designed.top), text.cy);
  SetWindowPos(label, nullptr, style.Scale(designed.left), style.Scale(designed.top), width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

HBITMAP TopDownBitmap(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

unsigned int FaceColor() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  return 0xFF000000u | (unsigned{GetRValue(face)} << 16) | (unsigned{GetGValue(face)} << 8) |
         GetBValue(face);
}

RECT MonitorOfActiveWindow(HWND fallback) {
  HWND window = GetActiveWindow();
  if (!window) window = fallback;
  HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONULL) : nullptr;
  if (!monitor) monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(monitor, &info);
  return info.rcMonitor;
}

OtherWindowsDisabled::OtherWindowsDisabled(HWND except) : except_(except) {
  EnumThreadWindows(GetCurrentThreadId(), &OtherWindowsDisabled::Disable,
                    reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK OtherWindowsDisabled::Disable(HWND window, LPARAM self) {
  auto& disabling = *reinterpret_cast<OtherWindowsDisabled*>(self);
  if (window != disabling.except_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
    EnableWindow(window, FALSE);
    disabling.disabled_.push_back(window);
  }
  return TRUE;
}

OtherWindowsDisabled::~OtherWindowsDisabled() {
  for (HWND window : disabled_)
    if (IsWindow(window)) EnableWindow(window, TRUE);
}
