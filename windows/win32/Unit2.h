#pragma once

#include <windows.h>

#include <memory>

#include "windows/win32/window_style.h"

// The legend window: what each map character stands for. Created hidden at
// start-up; its close box only hides it. Owned by the main window, so that it
// stays above it and has no task bar entry of its own.
class TForm2 {
 public:
  explicit TForm2(HWND owner);
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  HWND Handle() const { return handle_; }
  // Shown in its normal state where it was last (at first at its designed
  // place), at the top of the window order, and active.
  void Show();

  HWND Label1, Label2, Label3, Label4, Label5;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Lay(int dpi, const RECT* suggested);

  HWND handle_ = nullptr;
  std::unique_ptr<WindowStyle> style_;
};

extern TForm2* Form2;
