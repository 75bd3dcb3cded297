// Tells what a Windows program's windows hold, for the tests that drive it
// under wine: run in the same wine prefix, it sees the other program's
// windows as the system has them. Prints UTF-8, one line a window:
//
//   foreground <title>           the window that has the user's input
//   face R G B                   the windows' face colour (clBtnFace)
//   window <title>: outer L T R B client L T R B style 0x... enabled 0|1 dpi N
//   child <class>: <text>        (each child window of it, in their order)
//
// usage: win32_probe TITLE     every visible top-level window titled TITLE
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), length, nullptr,
                      nullptr);
  return utf8;
}

// The text of a window of another process: WM_GETTEXT, which the system
// carries across processes.
std::wstring TextOf(HWND window) {
  wchar_t text[4096] = {};
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      5000, nullptr);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// Newlines and carriage returns written out, so that a text stays one line.
std::string OneLine(const std::wstring& text) {
  std::string line;
  for (const char c : Utf8(text)) {
    if (c == '\n')
      line += "\\n";
    else if (c != '\r')
      line += c;
  }
  return line;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  std::printf("child %s: %s\n", Utf8(ClassOf(child)).c_str(), OneLine(TextOf(child)).c_str());
  return TRUE;
}

const std::wstring* wanted = nullptr;

BOOL CALLBACK PrintWindow(HWND window, LPARAM) {
  if (!IsWindowVisible(window) || TextOf(window) != *wanted) return TRUE;
  RECT outer, client;
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  using DpiForWindow = UINT WINAPI(HWND);
  auto* dpiForWindow = reinterpret_cast<DpiForWindow*>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  std::printf(
      "window %s: outer %ld %ld %ld %ld client %ld %ld %ld %ld style 0x%08lx enabled %d dpi %u\n",
      OneLine(*wanted).c_str(), outer.left, outer.top, outer.right, outer.bottom, client.left,
      client.top, client.right, client.bottom,
      static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
      IsWindowEnabled(window) ? 1 : 0, dpiForWindow ? dpiForWindow(window) : 0);
  EnumChildWindows(window, PrintChild, 0);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: win32_probe TITLE\n", stderr);
    return 2;
  }
  const std::wstring title = argv[1];
  wanted = &title;
  std::printf("foreground %s\n", OneLine(TextOf(GetForegroundWindow())).c_str());
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::printf("face %d %d %d\n", GetRValue(face), GetGValue(face), GetBValue(face));
  EnumWindows(PrintWindow, 0);
  std::fflush(stdout);
  return 0;
}
