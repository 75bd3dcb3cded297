// The windows on screens of several sizes: each window where it is designed to
// be where that fits the screen's available area, else moved, and shrunk only
// where moving is not enough, just enough to fit. ctest runs these tests on
// the usual screen of 1280 x 1024 pixels and again on screens of 1366 x 768,
// 1024 x 600 and 640 x 360 pixels and on 1920 x 1080 at 1.5 device pixels a
// pixel.
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"
#include "windows/qt/window_frame.h"

namespace {

TEST(FitWithinTest, MovesFirstAndShrinksOnlyWhatStillDoesNotFit) {
  struct Case {
    const char* what;
    QRect outer, area, fitted;
  };
  const Case cases[] = {
      {"fits", {258, 139, 870, 640}, {0, 0, 1280, 1024}, {258, 139, 870, 640}},
      {"fits to the pixel", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {0, 0, 1280, 1024}},
      {"past the bottom: moved up", {258, 139, 870, 640}, {0, 0, 1366, 768}, {258, 128, 870, 640}},
      {"past the right: moved left", {555, 282, 131, 93}, {0, 0, 640, 480}, {509, 282, 131, 93}},
      {"above and left of the area: moved in",
       {-10, -5, 100, 80},
       {0, 0, 640, 480},
       {0, 0, 100, 80}},
      {"taller than the area: at its top, only as tall",
       {258, 139, 870, 640},
       {0, 0, 1024, 600},
       {154, 0, 870, 600}},
      {"larger both ways: the whole area",
       {258, 139, 870, 640},
       {0, 0, 640, 360},
       {0, 0, 640, 360}},
      // A panel at the top, on a second screen right of the first.
      {"an area away from the origin",
       {258, 139, 870, 640},
       {1280, 32, 1366, 736},
       {1280, 128, 870, 640}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitWithin(c.outer, c.area), c.fitted) << c.what;
}

using OnScreenTest = WindowTest;

// Where the windows go on each screen the tests run on: the main window's outer
// rectangle and the legend's outer top-left corner. The offscreen platform's
// frames are 2 pixels wide at one device pixel a pixel, 1 at 1.5.
struct Places {
  QSize screen;
  QRect main;
  QPoint legend;
};
const Places kPlaces[] = {
    {{1280, 1024}, {258, 139, 870, 640}, {555, 282}},
    {{1366, 768}, {258, 128, 870, 640}, {555, 282}},
    {{1280, 720}, {258, 80, 870, 640}, {555, 282}},  // 1920 x 1080 at 1.5
    {{1024, 600}, {154, 0, 870, 600}, {555, 282}},
    {{640, 360}, {0, 0, 640, 360}, {509, 267}},
};

// Whole on the screen: the main window with its scroll bars, which a large map
// shows, and the legend with its whole client area.
TEST_F(OnScreenTest, EachWindowAtItsPlaceOrMovedAndShrunkJustEnoughToFit) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  const Places* places = nullptr;
  for (const Places& p : kPlaces) {
    if (p.screen == screen.size()) places = &p;
  }
  ASSERT_NE(places, nullptr) << "no places for a screen of " << screen.width() << " x "
                             << screen.height();

  form1.show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form1.frameGeometry() == places->main; }, 5000))
      << testing::PrintToString(form1.frameGeometry());
  TempDir dir;
  Load(dir.Write("large.txt", MapOf(60, 40)));  // 1200 x 800 pixels
  ASSERT_TRUE(boxes.empty());
  QApplication::processEvents();  // the scroll bars shown
  for (QScrollBar* bar :
       {form1.ScrollBox->horizontalScrollBar(), form1.ScrollBox->verticalScrollBar()}) {
    ASSERT_TRUE(bar->isVisible());
    const QRect onScreen(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    EXPECT_TRUE(screen.contains(onScreen)) << testing::PrintToString(onScreen);
  }

  form1.Legenda1->trigger();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form2.frameGeometry().topLeft() == places->legend; }, 5000))
      << testing::PrintToString(form2.frameGeometry());
  EXPECT_EQ(form2.size(), QSize(127, 89));
  EXPECT_TRUE(screen.contains(form2.frameGeometry()))
      << testing::PrintToString(form2.frameGeometry());
}

}  // namespace
