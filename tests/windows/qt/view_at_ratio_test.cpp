// The view at the device pixel ratio the process runs at (ctest runs these
// tests again with QT_SCALE_FACTOR at 1.25, 1.5, 1.75, 2 and 3): grabbed through the
// widget, every device pixel of the view is what the picture paints there at
// the device's pixels, at every scroll position.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/load_map.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"
#include "windows/qt/picture_paint.h"

namespace {

// The ratio QT_SCALE_FACTOR asks for, 1 without it.
double AskedRatio() {
  bool given = false;
  const double ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&given);
  return given ? ratio : 1.0;
}

std::string PatternedMap(int width, int height, char fill) {
  std::string map;
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) map += "S.X:C"[(row + column) % 5];
    map += "\r\n";
  }
  map[0] = fill;
  return map;
}

// The view, on the screen, as the device pixels it shows.
QImage Grabbed(TForm1& form) {
  form.show();
  QApplication::processEvents();
  return form.ScrollBox->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// What the view should show: the window's colour, and the picture painted at
// the device's pixels onto an image of the view's size, where the image
// stands at the scroll offset. Label1's place is left out of the comparison.
void ExpectViewIsThePictureAtDevicePixels(TForm1& form) {
  const QImage shown = Grabbed(form);
  const double ratio = shown.devicePixelRatio();
  ASSERT_EQ(ratio, AskedRatio());
  const PictureView& view = *form.ScrollBox;
  QImage expected(shown.size(), QImage::Format_RGB32);
  expected.setDevicePixelRatio(ratio);
  expected.fill(view.viewport()->palette().color(QPalette::Window));
  const PictureView::ImageBox& image = view.Image1();
  const int64_t x = image.left - view.ScrollLeft();
  const int64_t y = image.top - view.ScrollTop();
  {
    QPainter painter(&expected);
    painter.translate(static_cast<qreal>(x), static_cast<qreal>(y));
    const QRect inView = QRect(QPoint(0, 0), view.viewport()->size())
                             .translated(static_cast<int>(-x), static_cast<int>(-y));
    const Surface& picture = view.MapPicture;
    ASSERT_TRUE(
        PaintStraight(picture, painter, inView & QRect(0, 0, picture.Width(), picture.Height())));
  }
  const QRect label = form.Label1->geometry() & view.viewport()->rect();
  QRect labelPixels;
  if (!label.isEmpty())
    labelPixels = QRect(static_cast<int>(std::floor(label.x() * ratio)),
                        static_cast<int>(std::floor(label.y() * ratio)),
                        static_cast<int>(std::ceil(label.width() * ratio)) + 1,
                        static_cast<int>(std::ceil(label.height() * ratio)) + 1);
  int wrong = 0;
  QPoint first;
  for (int py = 0; py < shown.height(); ++py) {
    for (int px = 0; px < shown.width(); ++px) {
      if (labelPixels.contains(px, py) || shown.pixel(px, py) == expected.pixel(px, py)) continue;
      if (wrong++ == 0) first = QPoint(px, py);
    }
  }
  EXPECT_EQ(wrong, 0) << "device pixels wrong of " << shown.width() << " x " << shown.height()
                      << " at ratio " << ratio << ", the first at " << first.x() << ", "
                      << first.y() << " with the view at " << view.ScrollLeft() << ", "
                      << view.ScrollTop();
}

// The main window's device pixels as they stand on the screen: what scrolling
// moved there and what was painted since, where grab() would paint the view
// anew.
QImage OnScreen(TForm1& form) {
  QApplication::processEvents();
  return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The first device pixel at which two images differ, as text; "" where they
// are the same.
std::string FirstDifference(const QImage& shown, const QImage& expected) {
  if (shown.size() != expected.size()) return "the sizes differ";
  for (int py = 0; py < shown.height(); ++py) {
    for (int px = 0; px < shown.width(); ++px) {
      if (shown.pixel(px, py) != expected.pixel(px, py))
        return "device pixel " + std::to_string(px) + ", " + std::to_string(py);
    }
  }
  return "";
}

using ViewAtRatioTest = WindowTest;

// A touchpad's turn that scrolls the view down by `pixels`.
void Swipe(TForm1& form, int pixels) {
  QWidget& view = *form.ScrollBox->viewport();
  const QPointF at(10, 10);
  QWheelEvent wheel(at, view.mapToGlobal(at), QPoint(0, -pixels), QPoint(0, -pixels), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &wheel);
}

// The view moves what stays in view and paints only what comes into view;
// after any run of steps the window shows exactly what a fresh paint at that
// place shows, also where a step is no whole number of device pixels.
TEST_F(ViewAtRatioTest, ScrollingByStepsEndsInThePixelsOfAFreshPaint) {
  TempDir dir;
  struct Steps {
    const char* name;
    Qt::Key key;  // Qt::Key_unknown: a touchpad's turn by `pixels`
    int pixels;
    int times;
  };
  const std::vector<Steps> run = {
      {"down", Qt::Key_Down, 0, 7},
      {"right", Qt::Key_Right, 0, 5},
      {"up", Qt::Key_Up, 0, 3},
      {"left", Qt::Key_Left, 0, 2},
      {"a page down", Qt::Key_PageDown, 0, 1},
      {"a pixel at a time", Qt::Key_unknown, 1, 3},
      {"two pixels at a time", Qt::Key_unknown, 2, 3},
      {"up again", Qt::Key_Up, 0, 4},
      {"to the end", Qt::Key_End, 0, 1},
      {"up from the end", Qt::Key_Up, 0, 3},
  };
  // 2000 x 2000 pixels, and 800 x 2000 with the window's colour beside it.
  for (const int columns : {100, 40}) {
    SCOPED_TRACE(columns);
    Load(dir.Write("map.txt", PatternedMap(columns, 100, 'S')));
    ASSERT_TRUE(boxes.empty());
    Grabbed(form1);
    for (const Steps& steps : run) {
      SCOPED_TRACE(steps.name);
      for (int i = 0; i < steps.times; ++i) {
        if (steps.key == Qt::Key_unknown)
          Swipe(form1, steps.pixels);
        else
          QTest::keyClick(form1.ScrollBox, steps.key);
        OnScreen(form1);  // each step painted before the next
      }
      const QImage stepped = OnScreen(form1);
      form1.ScrollBox->viewport()->repaint();
      EXPECT_EQ(FirstDifference(stepped, OnScreen(form1)), "")
          << "with the view at " << form1.ScrollBox->ScrollLeft() << ", "
          << form1.ScrollBox->ScrollTop();
    }
  }
}

TEST_F(ViewAtRatioTest, ShowsTheWholePictureAtTopLeftMiddleAndBottomRight) {
  TempDir dir;
  Load(dir.Write("map.txt", PatternedMap(100, 100, 'S')));  // 2000 x 2000 pixels
  ASSERT_TRUE(boxes.empty());
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  Grabbed(form1);
  ASSERT_GT(across->maximum(), 0);
  ASSERT_GT(down->maximum(), 0);
  for (const double part : {0.0, 0.5, 1.0}) {
    SCOPED_TRACE(part);
    across->setValue(static_cast<int>(across->maximum() * part));
    down->setValue(static_cast<int>(down->maximum() * part));
    ExpectViewIsThePictureAtDevicePixels(form1);
  }
}

// 60 x 20,000,000 and 20,000,000 x 40 pixels: far beyond 2^24, where single
// floats lose pixels, at their far ends.
TEST_F(ViewAtRatioTest, ShowsTheFarEndOfAMillionLinesAndOfALineOfAMillion) {
  TempDir dir;
  Load(dir.Write("tall.txt", MillionLineMap()));
  ASSERT_TRUE(boxes.empty());
  Grabbed(form1);
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  down->setValue(down->maximum());
  ExpectViewIsThePictureAtDevicePixels(form1);

  const std::string line = std::string(999'999, '.') + "S\r\n";
  Load(dir.Write("wide.txt", line + line));
  ASSERT_TRUE(boxes.empty());
  Grabbed(form1);
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  across->setValue(across->maximum());
  ExpectViewIsThePictureAtDevicePixels(form1);
}

// A map as large as a picture can be, mapWidth by mapHeight cells, drawn by
// the load's own drawing of a small file, its size set once the file is
// measured: `line`, the file's one line, from the cursor's `column` of the
// first row on.
void DrawLargestMap(TForm1& form, const std::string& file, int32_t mapWidth, int32_t mapHeight,
                    int32_t column) {
  MeasureMap(file);
  mapState.MapWidth = mapWidth;
  mapState.MapHeight = mapHeight;
  mapState.CursorColumn = column;
  Surface& picture = form.ScrollBox->MapPicture;
  DrawGrid(picture, {});
  static_cast<FrontEnd&>(form).PictureSized(picture.Width(), picture.Height());
  DrawMapText(picture, {});
}

// The device pixels of view pixels [from, to) on one axis of the grabbed view.
std::pair<int, int> DevicePixelsOf(int64_t from, int64_t to, double ratio) {
  return {static_cast<int>(std::floor(static_cast<double>(from) * ratio + 0.5)),
          static_cast<int>(std::floor(static_cast<double>(to) * ratio + 0.5))};
}

// The view at the picture's far corner: its last column and row at the
// view's right and bottom edges (where the content is larger than the view),
// black in every device pixel of the last 60 pixels of the frame and of the
// line 19 pixels before it; the last cell's inside white, and `ink` where its
// character has some.
void ExpectLastCellDrawn(TForm1& form, Color ink) {
  const PictureView& view = *form.ScrollBox;
  const QImage shown = Grabbed(form);
  const double ratio = shown.devicePixelRatio();
  const int64_t right = view.Image1().left + view.Image1().width - view.ScrollLeft();
  const int64_t bottom = view.Image1().top + view.Image1().height - view.ScrollTop();
  const QSize size = view.viewport()->size();
  ASSERT_TRUE(right == size.width() || (view.ScrollLeft() == 0 && right < size.width())) << right;
  ASSERT_TRUE(bottom == size.height() || (view.ScrollTop() == 0 && bottom < size.height()))
      << bottom;
  auto expectBlack = [&](int64_t left, int64_t top, int64_t width, int64_t height) {
    const auto [x0, x1] = DevicePixelsOf(left, left + width, ratio);
    const auto [y0, y1] = DevicePixelsOf(top, top + height, ratio);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFF, kBlack & 0xFFFFFF)
            << "device pixel " << x << ", " << y;
  };
  const int64_t across = std::min<int64_t>(60, view.Image1().width),
                down = std::min<int64_t>(60, view.Image1().height);
  for (const int64_t line : {int64_t{1}, int64_t{20}}) {
    expectBlack(right - line, bottom - down, 1, down);      // upright
    expectBlack(right - across, bottom - line, across, 1);  // across
  }
  std::set<QRgb> inside;
  const auto [x0, x1] = DevicePixelsOf(right - 19, right - 1, ratio);
  const auto [y0, y1] = DevicePixelsOf(bottom - 19, bottom - 1, ratio);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) inside.insert(shown.pixel(x, y) & 0xFFFFFF);
  std::set<QRgb> expected{kWhite & 0xFFFFFF};
  if (ink != kWhite) expected.insert(ink & 0xFFFFFF);
  EXPECT_EQ(inside, expected);
}

// The largest maps at their far end, reached with Ctrl+End in windows of the
// heights where that once crashed (500, 542, 580, 618) and where it did not
// (562, 638): the map of a line of 100 and 107,374,181 empty lines, the one
// a cell wide and as high, and the one of a line of 107,374,182 characters
// (the end of it drawn) in a window 3000 pixels wide, more than a tile of
// 2048 device pixels. The view shows the last cells, as the picture paints
// them there.
TEST_F(ViewAtRatioTest, CtrlEndShowsTheLastCellsOfTheLargestMaps) {
  constexpr int32_t kMost = INT32_MAX / CellSize;  // 107,374,182 cells
  TempDir dir;
  const struct {
    const char* what;
    std::string line;
    int32_t width, height, column;
    int windowWidth;
    Color lastInk;
  } maps[] = {
      {"a line of 100, then empty lines", std::string(100, 'X'), 100, kMost, 0, 0, kWhite},
      {"a cell wide", "X", 1, kMost, 0, 0, kWhite},
      {"one line", ".....", kMost, 1, kMost - 5, 3000, kRed},
  };
  for (const auto& map : maps) {
    SCOPED_TRACE(map.what);
    DrawLargestMap(form1, dir.Write("largest.txt", map.line + "\r\n"), map.width, map.height,
                   map.column);
    for (const int height : {500, 542, 562, 580, 618, 638}) {
      SCOPED_TRACE(height);
      form1.resize(map.windowWidth > 0 ? map.windowWidth : form1.width(), height);
      Grabbed(form1);
      QTest::keyClick(form1.ScrollBox, Qt::Key_Home, Qt::ControlModifier);
      Grabbed(form1);
      QTest::keyClick(form1.ScrollBox, Qt::Key_End, Qt::ControlModifier);
      ExpectLastCellDrawn(form1, map.lastInk);
      // Label1 waits out of view, where its device pixels fit an int.
      const QRect label = form1.Label1->geometry();
      EXPECT_FALSE(label.intersects(form1.ScrollBox->viewport()->rect()));
      EXPECT_LT(std::max(std::abs(static_cast<double>(label.left())),
                         std::abs(static_cast<double>(label.top()))) *
                    AskedRatio(),
                INT_MAX);
      ExpectViewIsThePictureAtDevicePixels(form1);
      if (AskedRatio() == 1) ExpectViewShowsPicture(form1);
    }
  }
}

}  // namespace
