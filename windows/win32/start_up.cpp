#include "windows/start_up.h"

#include <windows.h>

#include <commctrl.h>

#include "windows/win32/Unit1.h"
#include "windows/win32/Unit2.h"

// The command line is not used, nor the program's name main() was given,
// which holds its characters in the ANSI code page only: the name comes from
// the system (GetModuleFileNameW). The scale of each window follows its
// monitor: the program says so in its manifest.
int StartUp(const char*) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);

  TForm1 form1;
  Form1 = &form1;
  TForm2 form2(form1.Handle());
  Form2 = &form2;

  ShowWindow(form1.Handle(), SW_SHOWNORMAL);
  UpdateWindow(form1.Handle());
  SetForegroundWindow(form1.Handle());

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  Form2 = nullptr;
  Form1 = nullptr;
  return static_cast<int>(message.wParam);
}
