#pragma once

// The program's start-up, as the front end it is built with does it: makes
// the application and both windows, shows the main window and runs the
// message loop until the main window is closed. The command line is not
// used; `programPath` is what the system gave as the program's own name
// (argv[0]), null where it gave none. Gives the program's exit code.
int StartUp(const char* programPath);
