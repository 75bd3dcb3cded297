// The main window's view of the picture offscreen: its scroll bars, the keys
// and the wheel, and where a load leaves it.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <climits>
#include <functional>
#include <set>
#include <string>

#include "map/map_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"

namespace {

using PictureViewTest = WindowTest;

TEST_F(PictureViewTest, ScrollBarsFollowThePictureSize) {
  TempDir dir;
  form1.show();
  Load(dir.Write("large.txt", MapOf(60, 40)));  // 1200 x 800 pixels
  EXPECT_EQ(ContentOf(form1), Extent(1200, 24 + 800));
  QApplication::processEvents();
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  const QWidget* view = form1.ScrollBox->viewport();
  EXPECT_TRUE(across->isVisible());
  EXPECT_TRUE(down->isVisible());
  EXPECT_EQ(across->pageStep(), view->width());
  EXPECT_EQ(down->pageStep(), view->height());
  EXPECT_EQ(across->maximum(), 1200 - view->width());
  EXPECT_EQ(down->maximum(), 24 + 800 - view->height());
  across->setValue(across->maximum());
  down->setValue(down->maximum());
  ExpectViewShowsPicture(form1);  // to the picture's right and bottom edges

  Load(dir.Write("small.txt", MapOf(3, 3)));
  EXPECT_EQ(ContentOf(form1), Extent(form1.Label1->width(), 24 + 60));
  QApplication::processEvents();
  EXPECT_FALSE(across->isVisible());
  EXPECT_FALSE(down->isVisible());
  EXPECT_EQ(ScrollOffset(form1), QPoint(0, 0));
  ExpectViewShowsPicture(form1);
}

// Each map loaded after one that needs both bars, into a window whose client
// area is 800 x 524 pixels: a bar only in a direction where the content does
// not fit, once the other bar has taken its room.
TEST_F(PictureViewTest, ScrollBarsShowOnlyWhereTheContentDoesNotFit) {
  struct Case {
    int width, height;  // of the map: 20 x width by 24 + 20 x height pixels
    bool across, down;
  };
  const Case cases[] = {
      {40, 25, false, false},  // just fits
      {41, 25, true, true},    // a bar across leaves no room for the height
      {40, 26, true, true},   {30, 40, false, true}, {60, 10, true, false}, {3, 3, false, false},
  };
  TempDir dir;
  View(form1);
  const QSize client = form1.ScrollBox->maximumViewportSize();
  form1.resize(form1.size() + QSize(800, 524) - client);
  const std::string large = dir.Write("large.txt", MapOf(100, 100));
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  const QWidget* view = form1.ScrollBox->viewport();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Load(large);
    View(form1);
    ASSERT_EQ(form1.ScrollBox->maximumViewportSize(), QSize(800, 524));
    ASSERT_TRUE(across->isVisible() && down->isVisible());
    across->setValue(across->maximum());
    down->setValue(down->maximum());

    Load(dir.Write("map.txt", MapOf(c.width, c.height)));
    View(form1);
    const Extent content = ContentOf(form1);
    EXPECT_EQ(across->isVisible(), c.across);
    EXPECT_EQ(down->isVisible(), c.down);
    EXPECT_EQ(view->size(),
              QSize(800 - (c.down ? down->width() : 0), 524 - (c.across ? across->height() : 0)));
    EXPECT_EQ(across->maximum(), std::max<int64_t>(0, content.first - view->width()));
    EXPECT_EQ(down->maximum(), std::max<int64_t>(0, content.second - view->height()));
    EXPECT_EQ(across->pageStep(), view->width());
    EXPECT_EQ(down->pageStep(), view->height());
    EXPECT_EQ(ScrollOffset(form1), QPoint(0, 0));  // a new map starts at its top-left
    ExpectViewShowsPicture(form1);
  }
}

TEST_F(PictureViewTest, ScrollsByTheBarsArrowsAndPagesAndTakesTheThumbOnRelease) {
  TempDir dir;
  Load(dir.Write("map.txt", MapOf(100, 100)));  // 2000 x 2000 pixels
  View(form1);
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  QWidget* view = form1.ScrollBox->viewport();

  down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(ScrollOffset(form1), QPoint(0, 8));
  ExpectViewShowsPicture(form1);
  down->triggerAction(QAbstractSlider::SliderPageStepAdd);
  across->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(ScrollOffset(form1), QPoint(view->width(), 8 + view->height()));
  ExpectViewShowsPicture(form1);

  // Dragging the thumb moves nothing until it is let go.
  const QImage before = View(form1);
  across->setSliderDown(true);
  across->setSliderPosition(1000);
  EXPECT_EQ(ScrollOffset(form1).x(), view->width());
  EXPECT_EQ(View(form1), before);
  across->setSliderDown(false);
  EXPECT_EQ(ScrollOffset(form1).x(), 1000);
  ExpectViewShowsPicture(form1);
}

// Each key pressed in the view from the same place, some way into a
// 2000 x 2000 picture.
TEST_F(PictureViewTest, KeysScrollByArrowsPagesAndToTheEnds) {
  TempDir dir;
  Load(dir.Write("map.txt", MapOf(100, 100)));
  View(form1);
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  const QSize page = form1.ScrollBox->viewport()->size();
  const QPoint start(400, 500);
  const int right = across->maximum(), bottom = down->maximum();
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QPoint at;
  };
  const Case cases[] = {
      {"Down", Qt::Key_Down, Qt::NoModifier, start + QPoint(0, 8)},
      {"Up", Qt::Key_Up, Qt::NoModifier, start - QPoint(0, 8)},
      {"Right", Qt::Key_Right, Qt::NoModifier, start + QPoint(8, 0)},
      {"Left", Qt::Key_Left, Qt::NoModifier, start - QPoint(8, 0)},
      {"PageDown", Qt::Key_PageDown, Qt::NoModifier, start + QPoint(0, page.height())},
      {"PageUp", Qt::Key_PageUp, Qt::NoModifier, QPoint(start.x(), 0)},
      {"Home", Qt::Key_Home, Qt::NoModifier, QPoint(start.x(), 0)},
      {"End", Qt::Key_End, Qt::NoModifier, QPoint(start.x(), bottom)},
      {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, QPoint(0, 0)},
      {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, QPoint(right, bottom)},
  };
  ASSERT_GT(start.y(), 0);
  ASSERT_LT(start.y(), page.height());  // PageUp stops at the top
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    across->setValue(start.x());
    down->setValue(start.y());
    QTest::keyClick(form1.ScrollBox, c.key, c.modifiers);
    EXPECT_EQ(ScrollOffset(form1), c.at);
  }
  ExpectViewShowsPicture(form1);  // at the bottom-right corner
}

// Each turn of the wheel over the view, or over a scroll bar, from the same
// place.
TEST_F(PictureViewTest, TheWheelScrollsRowsOfCellsAndShiftTurnsItSideways) {
  TempDir dir;
  Load(dir.Write("map.txt", MapOf(100, 100)));
  View(form1);
  QWidget* view = form1.ScrollBox->viewport();
  QWidget* barDown = form1.ScrollBox->verticalScrollBar();
  QWidget* barAcross = form1.ScrollBox->horizontalScrollBar();
  const int notch = 20 * QApplication::wheelScrollLines();
  const QPoint start(400, 500);
  struct Case {
    const char* what;
    QWidget* over;
    QPoint pixels, angle;  // the event's deltas
    Qt::KeyboardModifiers modifiers;
    int turns;
    QPoint at;
  };
  const Case cases[] = {
      {"a notch towards the user",
       view,
       {},
       {0, -120},
       Qt::NoModifier,
       1,
       start + QPoint(0, notch)},
      {"a notch away", view, {}, {0, 120}, Qt::NoModifier, 1, start - QPoint(0, notch)},
      {"a tilt to the right", view, {}, {-120, 0}, Qt::NoModifier, 1, start + QPoint(notch, 0)},
      {"with Shift", view, {}, {0, -120}, Qt::ShiftModifier, 1, start + QPoint(notch, 0)},
      {"eight eighths of a notch", view, {}, {0, -15}, Qt::NoModifier, 8, start + QPoint(0, notch)},
      {"a touchpad's pixels", view, {-3, -7}, {-24, -56}, Qt::NoModifier, 1, start + QPoint(3, 7)},
      {"a touchpad's pixels with Shift",
       view,
       {0, -7},
       {0, -56},
       Qt::ShiftModifier,
       1,
       start + QPoint(7, 0)},
      {"over the bar down", barDown, {}, {0, -120}, Qt::NoModifier, 1, start + QPoint(0, notch)},
      {"over the bar down with Shift",
       barDown,
       {},
       {0, -120},
       Qt::ShiftModifier,
       1,
       start + QPoint(notch, 0)},
      {"over the bar across",
       barAcross,
       {},
       {0, -120},
       Qt::NoModifier,
       1,
       start + QPoint(notch, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form1.ScrollBox->horizontalScrollBar()->setValue(start.x());
    form1.ScrollBox->verticalScrollBar()->setValue(start.y());
    const QPointF inside(5, 5);
    for (int turn = 0; turn < c.turns; ++turn) {
      QWheelEvent wheel(inside, c.over->mapToGlobal(inside), c.pixels, c.angle, Qt::NoButton,
                        c.modifiers, Qt::NoScrollPhase, false);
      QApplication::sendEvent(c.over, &wheel);
    }
    EXPECT_EQ(ScrollOffset(form1), c.at);
  }
  ExpectViewShowsPicture(form1);
}

// A load that gets to DrawGrid shows the new map from its top-left corner,
// also when it fails there; one that ends before keeps the view as it was.
TEST_F(PictureViewTest, ANewMapStartsAtTheTopLeftAndAFailedLoadKeepsTheView) {
  TempDir dir;
  const std::string large = dir.Write("large.txt", MapOf(100, 100));
  const std::string other = dir.Write("other.txt", MapOf(80, 90));
  // A first line one character wider than a picture can be.
  const std::string huge = dir.WriteSparse("huge.txt", "", int64_t{INT32_MAX / CellSize + 1});
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  const auto scrolledIn = [&] {
    Load(large);
    View(form1);
    QTest::keyClick(form1.ScrollBox, Qt::Key_PageDown);
    across->setValue(300);
    return ScrollOffset(form1);
  };
  struct Case {
    const char* what;
    std::function<void()> load;
    bool atTopLeft;
  };
  const Case cases[] = {
      {"another map", [&] { Load(other); }, true},
      {"the same map again", [&] { Load(large); }, true},
      {"a picture too large to make", [&] { Load(huge); }, true},
      {"a missing file", [&] { Load(dir.PathOf("missing.txt")); }, false},
      {"a cancelled dialog", [&] { Load(std::nullopt); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint before = scrolledIn();
    ASSERT_NE(before.y(), 0);
    const QImage shown = View(form1);
    c.load();
    View(form1);
    if (c.atTopLeft) {
      EXPECT_EQ(ScrollOffset(form1), QPoint(0, 0));
      EXPECT_TRUE(form1.ScrollBox->viewport()->rect().contains(form1.Label1->geometry()));
      ExpectViewShowsPicture(form1);
    } else {
      EXPECT_EQ(ScrollOffset(form1), before);
      EXPECT_EQ(View(form1), shown);
    }
    boxes.clear();
  }
}

// 60 x 20,000,000 pixels, more than a widget can be.
TEST_F(PictureViewTest, AMapOfAMillionLinesScrollsToItsLastRow) {
  TempDir dir;
  Load(dir.Write("tall.txt", MillionLineMap()));
  ASSERT_TRUE(boxes.empty());
  EXPECT_EQ(ContentOf(form1), Extent(form1.Label1->width(), 24 + 20'000'000));
  View(form1);
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  EXPECT_EQ(down->maximum(), 24 + 20'000'000 - form1.ScrollBox->viewport()->height());
  down->setValue(down->maximum());
  ExpectViewShowsPicture(form1);

  const QImage shown = View(form1);
  const int bottom = shown.height() - 1;  // the picture's last pixel row
  std::set<QRgb> lastRow, rowAbove;
  for (int x = 0; x < 60; ++x) {
    EXPECT_EQ(shown.pixel(x, bottom), kBlack) << x;  // the frame
    for (int y = bottom - 19; y < bottom; ++y) lastRow.insert(shown.pixel(x, y));
    for (int y = bottom - 39; y < bottom - 20; ++y) rowAbove.insert(shown.pixel(x, y));
  }
  EXPECT_TRUE(lastRow.contains(kGreen));  // the ":" of "S:C"
  EXPECT_FALSE(lastRow.contains(kRed));
  EXPECT_TRUE(rowAbove.contains(kRed));
}

// An image as large as the counters allow, in a viewport of normal height and
// in one less tall than Label1's row, where more is left to scroll than a
// scroll bar counts: the far corner is reached exactly, and nothing overflows.
TEST_F(PictureViewTest, AnImageAsLargeAsTheCountersScrollsToItsFarCorner) {
  View(form1);
  form1.ScrollBox->SizeImage(INT32_MAX, INT32_MAX);
  const int64_t contentHeight = 24 + int64_t{INT32_MAX};
  EXPECT_EQ(ContentOf(form1), Extent(INT32_MAX, contentHeight));
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  const QWidget* view = form1.ScrollBox->viewport();
  for (const bool low : {false, true}) {
    if (low) {
      // Lower than the window's style lets it be, as another style may.
      form1.ScrollBox->setMinimumSize(1, 1);
      QApplication::processEvents();
      form1.resize(form1.width(), form1.height() - (view->height() - 10));
      View(form1);
      ASSERT_EQ(view->height(), 10);
    }
    SCOPED_TRACE(view->height());
    const int64_t farLeft = INT32_MAX - view->width();
    const int64_t farTop = contentHeight - view->height();
    EXPECT_EQ(across->maximum(), farLeft);
    EXPECT_EQ(down->maximum(), std::min<int64_t>(farTop, INT_MAX));
    across->setValue(0);
    down->setValue(0);
    down->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(form1.ScrollBox->ScrollTop(), 8);
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    EXPECT_EQ(form1.ScrollBox->ScrollLeft(), farLeft);
    EXPECT_EQ(form1.ScrollBox->ScrollTop(), farTop);
    ExpectViewShowsPicture(form1);  // far from any picture and from Label1
  }
}

}  // namespace
