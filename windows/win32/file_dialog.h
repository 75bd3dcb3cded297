#pragma once

#include <windows.h>

#include <string>

// One of the main window's file dialogs, the system's standard one for
// opening or for saving a file, with the one filter "*.txt". It takes any
// name, whether the file or its folder exists or not, adds no extension,
// overwrites without a question and keeps the name last chosen in it.
class FileDialog {
 public:
  explicit FileDialog(bool forSaving) : forSaving_(forSaving) {}

  // Shows the dialog, modal to the whole program, placed on the monitor of
  // the active window (else of `owner`), with FileName in its name box. On a
  // choice FileName becomes the chosen full path and the result is true; a
  // cancel leaves it as it was.
  bool Execute(HWND owner);

  std::wstring FileName;  // the name last chosen; empty before the first choice

 private:
  bool forSaving_;
};
