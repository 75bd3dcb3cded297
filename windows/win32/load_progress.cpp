#include "windows/win32/load_progress.h"

#include <commctrl.h>

#include <string>

#include "windows/progress_window.h"

namespace {

constexpr wchar_t kClassName[] = L"TLoadProgress";
constexpr int kTextId = 1;
constexpr int kBarId = 2;

// The progress text with its lines apart as a static control parts them.
std::wstring ReadText(const CommandProgress& progress) {
  std::wstring text = Wide(ProgressText(progress));
  text.replace(text.find(L'\n'), 1, L"\r\n");
  return text;
}

void RegisterWindowClass(WNDPROC windowProc) {
  static const bool registered = [windowProc] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
}

}  // namespace

LoadProgress::LoadProgress(HWND owner, std::chrono::steady_clock::time_point start)
    : owner_(owner), start_(start), lastTurn_(start) {}

LoadProgress::~LoadProgress() {
  if (!window_) return;
  // The others enabled first, so that the system gives the owner the focus back.
  disabled_.reset();
  DestroyWindow(window_);
  if (IsWindowVisible(owner_)) SetActiveWindow(owner_);
}

bool LoadProgress::Turn(const CommandProgress& progress) {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastTurn_ < kProgressTurnEvery) return !cancelled_;
  lastTurn_ = now;
  if (!window_) {
    if (now - start_ < kShowProgressAfter) return true;
    ShowWindow(progress.phase);
  }
  ShowRead(progress);
  LetWindowsRun();
  return !cancelled_;
}

LRESULT CALLBACK LoadProgress::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<LoadProgress*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_COMMAND:  // "Zrušit", or Escape
      if (LOWORD(wParam) == IDCANCEL && self) self->cancelled_ = true;
      return 0;
    case WM_CLOSE:
      if (self) self->cancelled_ = true;
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void LoadProgress::ShowWindow(CommandPhase phase) {
  RegisterWindowClass(&LoadProgress::WindowProc);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  const DWORD extendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  window_ = CreateWindowExW(extendedStyle, kClassName, Wide(ProgressTitle(phase)).c_str(), style, 0,
                            0, 0, 0, owner_, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  style_ = std::make_unique<WindowStyle>(WindowDpi(window_));
  const WindowStyle& look = *style_;

  // Wide enough for any count, so that the window keeps its size as they grow.
  const CommandProgress widest{CommandPhase::Drawing, 999'999'999'999'999, 999'999'999'999'999};
  text_ = PlaceLabel(window_, kTextId, RECT{8, 8, 8, 8 + 26}, ReadText(widest).c_str(), look);
  RECT textPlace;
  GetWindowRect(text_, &textPlace);
  const int width = textPlace.right - textPlace.left;
  const int margin = look.Scale(8), barTop = look.Scale(8 + 26 + 8), barHeight = look.Scale(16);
  bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, margin, barTop, width,
                         barHeight, window_, reinterpret_cast<HMENU>(kBarId),
                         GetModuleHandleW(nullptr), nullptr);
  const int buttonWidth = look.Scale(75), buttonHeight = look.Scale(23);
  const int buttonTop = barTop + barHeight + margin;
  HWND cancel = CreateWindowExW(
      0, L"BUTTON", L"Zrušit", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
      margin + width - buttonWidth, buttonTop, buttonWidth, buttonHeight, window_,
      reinterpret_cast<HMENU>(IDCANCEL), GetModuleHandleW(nullptr), nullptr);
  SendMessageW(cancel, WM_SETFONT, reinterpret_cast<WPARAM>(look.Font()), FALSE);

  // Over the middle of its owner.
  const SIZE outer = OuterSize(width + 2 * margin, buttonTop + buttonHeight + margin, style,
                               extendedStyle, false, look.Dpi());
  RECT owner;
  GetWindowRect(owner_, &owner);
  SetWindowPos(window_, nullptr, (owner.left + owner.right - outer.cx) / 2,
               (owner.top + owner.bottom - outer.cy) / 2, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);

  // Modal to the whole program, as the system's modal windows are.
  disabled_ = std::make_unique<OtherWindowsDisabled>(window_);
  ::ShowWindow(window_, SW_SHOW);
  SetActiveWindow(window_);
  SetFocus(cancel);
}

void LoadProgress::ShowRead(const CommandProgress& progress) {
  SetWindowTextW(text_, ReadText(progress).c_str());
  const int value = ProgressBarValue(progress);
  const LONG style = GetWindowLongW(bar_, GWL_STYLE);
  if (value < 0) {  // a busy bar: how far the file goes is not known
    if (!(style & PBS_MARQUEE)) {
      SetWindowLongW(bar_, GWL_STYLE, style | PBS_MARQUEE);
      SendMessageW(bar_, PBM_SETMARQUEE, TRUE, 0);
    }
    return;
  }
  if (style & PBS_MARQUEE) {
    SendMessageW(bar_, PBM_SETMARQUEE, FALSE, 0);
    SetWindowLongW(bar_, GWL_STYLE, style & ~PBS_MARQUEE);
  }
  SendMessageW(bar_, PBM_SETRANGE32, 0, kProgressBarSteps);
  SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(value), 0);
}

// The other windows are disabled, so what reaches them is painting; the
// progress window takes its keys as a dialog does (Escape, Space, Tab).
void LoadProgress::LetWindowsRun() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {  // for the loop that runs the program
      PostQuitMessage(static_cast<int>(message.wParam));
      cancelled_ = true;
      return;
    }
    if (IsDialogMessageW(window_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
