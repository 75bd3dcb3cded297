#pragma once

#include <windows.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "windows/commands.h"
#include "windows/win32/file_dialog.h"
#include "windows/win32/load_progress.h"
#include "windows/win32/picture_view.h"
#include "windows/win32/window_style.h"

// The main window: the menu and its commands, and the label and the image
// that shows the map picture, in its scrolling client area. It is what the
// core's commands ask for names, report their turns and show their failures to.
class TForm1 : public FrontEnd {
 public:
  TForm1();
  ~TForm1() override;
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  HWND Handle() const { return handle_; }

  void Nastmapu1Click();
  void Uloitvstupnsoubor1Click();
  void Konec1Click();
  void Legenda1Click();

  std::optional<std::string> AskFileName(Dialog dialog) override;
  bool Turn(const CommandProgress& progress) override;
  void PictureSized(int64_t width, int64_t height) override;
  void ShowFailure(const std::string& text) override;

  // The caption of every failure box, worked out from the executable's name.
  const std::string applicationTitle;

  HMENU MainMenu1 = nullptr;
  HMENU Soubor1 = nullptr;
  HWND Label1 = nullptr;
  PictureView ScrollBox;  // scrolls Label1 and Image1 as one content
  FileDialog OpenDialog1{false};
  FileDialog SaveDialog1{true};

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateMenu();
  void Lay(int dpi);
  void RunMenuCommand(void (TForm1::*handler)());

  HWND handle_ = nullptr;
  std::unique_ptr<WindowStyle> style_;
  bool commandRunning_ = false;
  // The window active as the command began, which a failure box gives the focus back to.
  HWND activeBefore_ = nullptr;
  std::chrono::steady_clock::time_point commandStart_;
  std::unique_ptr<LoadProgress> progress_;
};

extern TForm1* Form1;
