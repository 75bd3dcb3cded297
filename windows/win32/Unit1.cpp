#include "windows/win32/Unit1.h"

#include <vector>

#include "windows/win32/Unit2.h"
#include "windows/window_text.h"

TForm1* Form1 = nullptr;

namespace {

constexpr wchar_t kClassName[] = L"TForm1";
// A sizeable frame with system menu, minimise and maximise boxes; the scroll
// bars come and go with the content.
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The outer rectangle on the screen, frame included, as designed.
constexpr RECT kDesignedOuter{258, 139, 258 + 870, 139 + 640};
constexpr RECT kLabel1Place{0, 8, 125, 8 + 13};
constexpr POINT kImage1Place{0, 24};
constexpr SIZE kImage1Size{217, 225};

enum MenuItem : UINT_PTR { kNastmapu1 = 101, kUloitvstupnsoubor1, kKonec1, kLegenda1 };

// The executable's full name, as the system has it.
std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The application's title from the executable's full name. Its characters
// come as the system has them (UTF-16), so no code page can change them.
std::string ProgramTitle() {
  return ApplicationTitle(Utf8(ProgramPath()));
}

}  // namespace

TForm1::TForm1() : applicationTitle(ProgramTitle()) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TForm1::WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;  // no background: the view paints every pixel
  RegisterClassExW(&windowClass);

  CreateMenu();
  handle_ = CreateWindowExW(0, kClassName, L"Trasomat", kStyle, kDesignedOuter.left,
                            kDesignedOuter.top, kDesignedOuter.right - kDesignedOuter.left,
                            kDesignedOuter.bottom - kDesignedOuter.top, nullptr, MainMenu1,
                            GetModuleHandleW(nullptr), this);
  Label1 = CreateWindowExW(0, L"STATIC", L"Obsah vstupního souboru:",
                           WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0,
                           handle_, nullptr, GetModuleHandleW(nullptr), nullptr);
  ScrollBox.Attach(handle_, Label1);
  Lay(WindowDpi(handle_));
  ScrollBox.SizeImageInPixels(style_->Scale(kImage1Size.cx), style_->Scale(kImage1Size.cy));
  // The outer size at the window's scale, its place as designed.
  SetWindowPos(handle_, nullptr, kDesignedOuter.left, kDesignedOuter.top,
               style_->Scale(kDesignedOuter.right - kDesignedOuter.left),
               style_->Scale(kDesignedOuter.bottom - kDesignedOuter.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

TForm1::~TForm1() {
  if (IsWindow(handle_)) DestroyWindow(handle_);
}

// Each item's access letter by the menu's rule, a level at a time.
void TForm1::CreateMenu() {
  const std::vector<std::string> bar = WithAccessLetters({"Soubor", "Legenda"});
  const std::vector<std::string> file =
      WithAccessLetters({"Načíst mapu", "Vygenerovat výstupní soubor", "Konec"});
  MainMenu1 = ::CreateMenu();
  Soubor1 = CreatePopupMenu();
  AppendMenuW(Soubor1, MF_STRING, kNastmapu1, Wide(file[0]).c_str());
  AppendMenuW(Soubor1, MF_STRING, kUloitvstupnsoubor1, Wide(file[1]).c_str());
  AppendMenuW(Soubor1, MF_STRING, kKonec1, Wide(file[2]).c_str());
  AppendMenuW(MainMenu1, MF_POPUP, reinterpret_cast<UINT_PTR>(Soubor1), Wide(bar[0]).c_str());
  AppendMenuW(MainMenu1, MF_STRING, kLegenda1, Wide(bar[1]).c_str());
}

// The label and the image at the window's scale, the picture at the screen's
// pixels.
void TForm1::Lay(int dpi) {
  style_ = std::make_unique<WindowStyle>(dpi);
  FitLabel(Label1, kLabel1Place, *style_);
  RECT label;
  GetWindowRect(Label1, &label);
  const int left = style_->Scale(kLabel1Place.left), top = style_->Scale(kLabel1Place.top);
  ScrollBox.Lay(RECT{left, top, left + label.right - label.left, top + label.bottom - label.top},
                POINT{style_->Scale(kImage1Place.x), style_->Scale(kImage1Place.y)},
                static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI);
}

LRESULT CALLBACK TForm1::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creating = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creating->lpCreateParams));
  }
  auto* self = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self || !self->style_) return DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT TForm1::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kNastmapu1:
          RunMenuCommand(&TForm1::Nastmapu1Click);
          return 0;
        case kUloitvstupnsoubor1:
          RunMenuCommand(&TForm1::Uloitvstupnsoubor1Click);
          return 0;
        case kKonec1:
          RunMenuCommand(&TForm1::Konec1Click);
          return 0;
        case kLegenda1:
          RunMenuCommand(&TForm1::Legenda1Click);
          return 0;
        default:
          break;
      }
      break;
    case WM_SIZE:
      ScrollBox.Resized();
      return 0;
    case WM_HSCROLL:
      ScrollBox.ScrollBar(SB_HORZ, LOWORD(wParam));
      return 0;
    case WM_VSCROLL:
      ScrollBox.ScrollBar(SB_VERT, LOWORD(wParam));
      return 0;
    case WM_KEYDOWN:
      if (ScrollBox.Key(wParam)) return 0;
      break;
    case WM_MOUSEWHEEL:
      ScrollBox.Wheel(GET_WHEEL_DELTA_WPARAM(wParam), GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT);
      return 0;
    case WM_MOUSEHWHEEL:  // tilted to the right, the content moves left
      ScrollBox.Wheel(-GET_WHEEL_DELTA_WPARAM(wParam), true);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the view paints every pixel
    case WM_PAINT:
      ScrollBox.Paint();
      return 0;
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    case WM_DPICHANGED: {
      Lay(HIWORD(wParam));
      const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(handle_, nullptr, suggested.left, suggested.top,
                   suggested.right - suggested.left, suggested.bottom - suggested.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, wParam, lParam);
}

// Runs a command of the menu to its end or its failure, which the core's
// RunCommand shows; one at a time, though its dialogs and its progress let
// the windows have their messages meanwhile.
void TForm1::RunMenuCommand(void (TForm1::*handler)()) {
  if (commandRunning_) return;
  commandRunning_ = true;
  activeBefore_ = GetActiveWindow();
  commandStart_ = std::chrono::steady_clock::now();
  RunCommand(*this, [this, handler] { (this->*handler)(); });
  progress_.reset();
  commandRunning_ = false;
}

void TForm1::Nastmapu1Click() {
  LoadMapCommand(*this, ScrollBox.MapPicture);
  InvalidateRect(handle_, nullptr, FALSE);  // the text drawn since the last paint
}

void TForm1::Uloitvstupnsoubor1Click() {
  OutputFileCommand(*this);
}

void TForm1::Konec1Click() {
  SendMessageW(handle_, WM_CLOSE, 0, 0);
}

void TForm1::Legenda1Click() {
  Form2->Show();
}

std::optional<std::string> TForm1::AskFileName(Dialog dialog) {
  FileDialog& asked = dialog == Dialog::Open ? OpenDialog1 : SaveDialog1;
  if (!asked.Execute(handle_)) return std::nullopt;
  // The command's reading is timed from here, not while the user chose.
  commandStart_ = std::chrono::steady_clock::now();
  return Utf8(asked.FileName);
}

bool TForm1::Turn(const CommandProgress& progress) {
  if (!progress_) progress_ = std::make_unique<LoadProgress>(handle_, commandStart_);
  return progress_->Turn(progress);
}

// Image1 takes the picture's size, none at all when the picture could not be
// made, and shows it from its top-left corner with Label1 above it.
void TForm1::PictureSized(int64_t width, int64_t height) {
  ScrollBox.SizeImage(width, height);
  ScrollBox.ScrollToTopLeft();
  InvalidateRect(handle_, nullptr, FALSE);
}

// A stop icon and an OK button, every window of the program disabled while it
// shows; the window that was active gets the focus back.
void TForm1::ShowFailure(const std::string& text) {
  progress_.reset();
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(applicationTitle).c_str(),
              MB_ICONSTOP | MB_OK | MB_TASKMODAL);
  if (IsWindow(activeBefore_) && IsWindowVisible(activeBefore_)) {
    SetForegroundWindow(activeBefore_);
    SetActiveWindow(activeBefore_);
  }
}
