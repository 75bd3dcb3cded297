#pragma once

#include <windows.h>

#include <chrono>
#include <memory>

#include "windows/commands.h"
#include "windows/win32/window_style.h"

// Watches a long command from `start` on, the moment its file dialog gave
// its name. Once it has run for half a second, a progress window, modal to
// the whole program, shows how much of the map file has been read, and each
// turn lets the windows repaint. "Zrušit", Escape or the window's close box
// stop the command at its next turn.
class LoadProgress {
 public:
  LoadProgress(HWND owner, std::chrono::steady_clock::time_point start);
  ~LoadProgress();
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // A turn of the command, with how far it has got: false once it is to stop.
  bool Turn(const CommandProgress& progress);

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void ShowWindow(CommandPhase phase);
  void ShowRead(const CommandProgress& progress);
  void LetWindowsRun();

  HWND owner_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastTurn_;
  bool cancelled_ = false;
  HWND window_ = nullptr;
  HWND text_ = nullptr;
  HWND bar_ = nullptr;
  std::unique_ptr<WindowStyle> style_;
  std::unique_ptr<OtherWindowsDisabled> disabled_;  // while the window shows
};
