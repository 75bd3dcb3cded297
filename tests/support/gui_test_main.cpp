// The main of the tests that draw text: text needs a QGuiApplication, and
// tests run without a display. Every test starts from the program as it starts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/support/program_start.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  StartEveryTestAfresh();
  return RUN_ALL_TESTS();
}
