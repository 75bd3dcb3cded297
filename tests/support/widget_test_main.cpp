// The main of the window tests: the windows on Qt's offscreen platform, with
// the program's start-up settings and an empty settings folder of their own,
// where anything Qt's file dialog stored would show.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
  TempDir settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_CONFIG_HOME", settings.path().c_str());
  qputenv("XDG_RUNTIME_DIR", settings.path().c_str());
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
