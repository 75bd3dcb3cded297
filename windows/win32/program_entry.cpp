#include <windows.h>

#include "windows/start_up.h"

// The program's entry on Windows, where a windowed program built for the
// system's UTF-16 starts here rather than in main(). It takes no command line.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  return StartUp(nullptr);
}
