#include "windows/win32/Unit2.h"

TForm2* Form2 = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TForm2";
// A sizeable frame with a system menu and a close box, no minimise or
// maximise box, never scroll bars.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
constexpr POINT kDesignedPlace{555, 282};
constexpr SIZE kDesignedClient{127, 89};

struct Caption {
  RECT place;  // left, top, right, bottom in the designed layout
  const wchar_t* text;
};
constexpr Caption kLabels[] = {
    {{8, 0, 8 + 35, 13}, L".  cesta"},
    {{8, 16, 8 + 85, 16 + 13}, L":  bezpečná cesta"},
    {{8, 32, 8 + 93, 32 + 13}, L"X oblast mimo silnici"},
    {{8, 48, 8 + 30, 48 + 13}, L"S start"},
    {{8, 64, 8 + 21, 64 + 13}, L"C cíl"},
};

}  // namespace

TForm2::TForm2(HWND owner) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TForm2::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  // The program's icon in its caption, as the main window has it.
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);

  handle_ = CreateWindowExW(0, kClassName, L"Legenda", kStyle, kDesignedPlace.x, kDesignedPlace.y,
                            kDesignedClient.cx, kDesignedClient.cy, owner, nullptr,
                            GetModuleHandleW(nullptr), this);
  HWND* labels[] = {&Label1, &Label2, &Label3, &Label4, &Label5};
  style_ = std::make_unique<WindowStyle>(WindowDpi(handle_));
  for (int i = 0; i < 5; ++i)
    *labels[i] = PlaceLabel(handle_, i + 1, kLabels[i].place, kLabels[i].text, *style_);
  Lay(style_->Dpi(), nullptr);
}

TForm2::~TForm2() {
  if (IsWindow(handle_)) DestroyWindow(handle_);
}

// The designed client size at the window's scale, the outer top-left corner
// where it is (or where the system suggests on a monitor of other dots per
// inch).
void TForm2::Lay(int dpi, const RECT* suggested) {
  if (dpi != style_->Dpi()) style_ = std::make_unique<WindowStyle>(dpi);
  const HWND labels[] = {Label1, Label2, Label3, Label4, Label5};
  for (int i = 0; i < 5; ++i) FitLabel(labels[i], kLabels[i].place, *style_);
  const SIZE outer = OuterSize(style_->Scale(kDesignedClient.cx), style_->Scale(kDesignedClient.cy),
                               kStyle, 0, false, dpi);
  RECT now;
  GetWindowRect(handle_, &now);
  const POINT at = suggested ? POINT{suggested->left, suggested->top} : POINT{now.left, now.top};
  SetWindowPos(handle_, nullptr, at.x, at.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm2::Show() {
  ShowWindow(handle_, SW_SHOWNORMAL);
  SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(handle_);
  SetActiveWindow(handle_);
}

LRESULT CALLBACK TForm2::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creating = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating->lpCreateParams));
  }
  auto* self = reinterpret_cast<TForm2*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_CLOSE:  // only closing the main window ends the program
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED:
      if (self && self->style_) self->Lay(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}
