// The main of the window tests: the windows on Qt's offscreen platform, with
// the program's start-up settings and an empty settings folder of their own,
// where anything Qt's file dialog stored would show. The screen is 1280 x 1024
// pixels, or the size TRASOMAT_TEST_SCREEN gives, e.g. "1366x768".
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdio>

#include "tests/support/offscreen_screen.h"
#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  TempDir settings;
  TempDir platform;  // beside the settings folder, which must hold only what Qt stored
  int width = 1280, height = 1024;
  const QByteArray screen = qgetenv("TRASOMAT_TEST_SCREEN");
  if (!screen.isEmpty() && std::sscanf(screen.constData(), "%dx%d", &width, &height) != 2) {
    std::fprintf(stderr, "TRASOMAT_TEST_SCREEN is not WIDTHxHEIGHT: %s\n", screen.constData());
    return 2;
  }
  UseOffscreenScreen(platform.path(), width, height);
  qputenv("XDG_CONFIG_HOME", settings.path().c_str());
  qputenv("XDG_RUNTIME_DIR", settings.path().c_str());
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
