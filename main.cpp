#include "windows/start_up.h"

// The program takes no command line.
int main(int argc, char** argv) {
  return StartUp(argc > 0 ? argv[0] : nullptr);
}
