// The main window offscreen: its layout and menu, the load command's paths,
// the failure boxes and the scrolling.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <climits>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "platform/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/window_fixture.h"

namespace {

// Drives the main window through its own members: key clicks, Load with a path, an empty name or
// std::nullopt for a cancelled dialog, and RunCommand with commands that throw. Results are read
// from mapState and MapPicture, from the failure boxes gathered in boxes, and from the view
// itself. Load does not empty boxes, so a count taken from it is the total since it was last
// cleared. Tests about keeping a picture load this small map first and compare the view before and
// after.
constexpr char kSmallMap[] = "S.X\r\n:.C\r\n";  // 60 x 40 pixels

// The access letter's "&" stays in each text, so comparing the list checks labels, letters and
// order at once.
QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) texts.append(action->text());
  return texts;
}

QRect PlaceOf(const PictureView::ImageBox& image) {
  return QRect(static_cast<int>(image.left), static_cast<int>(image.top),
               static_cast<int>(image.width), static_cast<int>(image.height));
}

using Extent = std::pair<int64_t, int64_t>;  // of the scrolled content

Extent ContentOf(const TForm1& form) {
  return {form.ScrollBox->ContentWidth(), form.ScrollBox->ContentHeight()};
}

// The scroll offset of a content that a scroll bar counts pixel by pixel.
QPoint ScrollOffset(const TForm1& form) {
  EXPECT_EQ(form.ScrollBox->ScrollLeft(), form.ScrollBox->horizontalScrollBar()->value());
  EXPECT_EQ(form.ScrollBox->ScrollTop(), form.ScrollBox->verticalScrollBar()->value());
  return QPoint(form.ScrollBox->horizontalScrollBar()->value(),
                form.ScrollBox->verticalScrollBar()->value());
}

// What the window shows of its scrolled content, once it is on the screen.
QImage View(TForm1& form) {
  form.show();
  QApplication::processEvents();
  return form.ScrollBox->viewport()->grab().toImage();
}

// The viewport shows every pixel of the picture that is in view where it is,
// Label1 at its place, and the window's colour everywhere else (the whole
// image too while there is no picture).
void ExpectViewShowsPicture(TForm1& form) {
  const QImage shown = View(form);
  const int64_t left = form.ScrollBox->ScrollLeft();
  const int64_t top = form.ScrollBox->ScrollTop();
  const QRect label = form.Label1->geometry();
  if (left < (1 << 30) && top < (1 << 30)) {
    ASSERT_EQ(label.topLeft(), QPoint(static_cast<int>(-left), static_cast<int>(8 - top)));
  } else {
    ASSERT_FALSE(label.intersects(form.ScrollBox->viewport()->rect())) << "Label1 in view";
  }
  const QRgb window = form.ScrollBox->viewport()->palette().color(QPalette::Window).rgb();
  const PictureView::ImageBox& image = form.ScrollBox->Image1();
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const int64_t px = x + left - image.left;
      const int64_t py = y + top - image.top;
      const int64_t width = std::min<int64_t>(image.width, MapPicture.Width());
      const int64_t height = std::min<int64_t>(image.height, MapPicture.Height());
      if (px >= 0 && px < width && py >= 0 && py < height) {
        ASSERT_EQ(shown.pixel(x, y),
                  MapPicture.PixelAt(static_cast<int32_t>(px), static_cast<int32_t>(py)))
            << "picture pixel " << px << ", " << py;
      } else if (!label.contains(x, y)) {
        ASSERT_EQ(shown.pixel(x, y), window) << "view pixel " << x << ", " << y;
      }
    }
  }
}

std::string MapOf(int width, int height) {
  const std::string row = std::string(width, 'X') + "\r\n";
  std::string map;
  for (int i = 0; i < height; ++i) map += row;
  return map;
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, HasItsDesignedLayout) {
  EXPECT_EQ(form1.windowTitle(), "Trasomat");
  // The outer rectangle, its frame included (the offscreen platform draws
  // one too).
  form1.show();
  // The window system may place and frame the window some time after show(), so the geometry is
  // polled for up to five seconds.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form1.frameGeometry() == QRect(258, 139, 870, 640); }, 5000))
      << form1.frameGeometry().x() << ", " << form1.frameGeometry().y() << ", "
      << form1.frameGeometry().width() << " x " << form1.frameGeometry().height();
  EXPECT_EQ(form1.font().pixelSize(), 11);
  EXPECT_EQ(form1.Label1->text(), "Obsah vstupního souboru:");
  EXPECT_EQ(form1.Label1->pos(), QPoint(0, 8));
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 217, 225));
  // The image's right edge sets the width, 217, and its bottom the height, 24 + 225 = 249.
  EXPECT_EQ(ContentOf(form1), Extent(217, 24 + 225));
  for (QScrollBar* bar :
       {form1.ScrollBox->horizontalScrollBar(), form1.ScrollBox->verticalScrollBar()}) {
    EXPECT_EQ(bar->singleStep(), 8);
    // Without tracking, a dragged thumb changes the bar's value only when it is released.
    EXPECT_FALSE(bar->hasTracking());
  }
  // Before the first map the image shows the window's colour.
  ASSERT_FALSE(MapPicture.HasPicture());
  ExpectViewShowsPicture(form1);
}

TEST_F(MainWindowTest, MenuHasItsItemsWithAccessLettersAndNoShortcuts) {
  EXPECT_EQ(Texts(form1.MainMenu1->actions()), QStringList({"&Soubor", "&Legenda"}));
  EXPECT_EQ(form1.MainMenu1->actions()[0]->menu(), form1.Soubor1);
  EXPECT_EQ(Texts(form1.Soubor1->actions()),
            QStringList({"&Načíst mapu", "&Vygenerovat výstupní soubor", "&Konec"}));
  // Compares the action objects themselves, which ties each text above to the member that other
  // tests trigger.
  EXPECT_EQ(form1.Soubor1->actions(),
            QList<QAction*>({form1.Nastmapu1, form1.Uloitvstupnsoubor1, form1.Konec1}));
  EXPECT_EQ(form1.MainMenu1->actions()[1], form1.Legenda1);
  for (QAction* item : {form1.Soubor1->menuAction(), form1.Nastmapu1, form1.Uloitvstupnsoubor1,
                        form1.Konec1, form1.Legenda1}) {
    EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    EXPECT_TRUE(item->shortcuts().isEmpty()) << item->text().toStdString();
  }
  EXPECT_FALSE(form1.MainMenu1->isNativeMenuBar());
}

TEST_F(MainWindowTest, FileDialogsTakeAnyNameWithoutQuestions) {
  EXPECT_EQ(form1.OpenDialog1->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(form1.SaveDialog1->acceptMode(), QFileDialog::AcceptSave);
  for (QFileDialog* dialog : {form1.OpenDialog1, form1.SaveDialog1}) {
    EXPECT_EQ(dialog->nameFilters(), QStringList({"*.txt"}));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->defaultSuffix(), "");
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
  }
}

TEST_F(MainWindowTest, LoadsAMapAndShowsItsPicture) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  Load(map);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(mapState.InputFileName, map);
  EXPECT_EQ(mapState.MapWidth, 3);
  EXPECT_EQ(mapState.MapHeight, 2);
  // Three characters by two lines at 20 pixels a cell; Image1 takes the map's size in place of its
  // initial 217 x 225.
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 60, 40));
  ExpectViewShowsPicture(form1);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

TEST_F(MainWindowTest, CancelOrAnEmptyNameLeavesThePictureAndResetsTheCounters) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  Load(map);
  const QImage before = View(form1);

  Load(std::nullopt);
  EXPECT_EQ(mapState.InputFileName, map);
  // A cancel still resets the counters, here from 3 and 2 to 0 and 1, so afterwards they no longer
  // describe the picture on show.
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(View(form1), before);

  Load(QString());
  // An accepted empty name replaces the stored one, unlike a cancel, yet shows no box.
  EXPECT_EQ(mapState.InputFileName, "");
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(View(form1), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, AMissingFileShowsFileNotFoundAndKeepsThePicture) {
  TempDir dir;
  Load(dir.Write("map.txt", kSmallMap));
  const QImage before = View(form1);

  Load(dir.PathOf("missing.txt"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File not found.");
  EXPECT_EQ(boxes[0].caption, form1.applicationTitle);
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
  // The counters are reset although the file could not be opened, while Image1 keeps the earlier
  // map's size.
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 60, 40));
  EXPECT_EQ(View(form1), before);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

TEST_F(MainWindowTest, APictureTooLargeToMakeShowsNoPictureUntilTheNextMap) {
  TempDir dir;
  // A first line one character wider than a picture can be.
  const std::string huge = dir.WriteSparse("huge.txt", "", int64_t{INT32_MAX / CellSize + 1});
  // At 20 pixels a cell the line has 107,374,183 characters and needs 2,147,483,660 pixels, 13
  // more than INT32_MAX.
  Load(huge);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Out of system resources.");
  EXPECT_FALSE(MapPicture.HasPicture());
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 0, 0));
  const QRect label = form1.Label1->geometry();
  // QRect::right() is the last column inside the rectangle, hence the + 1. With an empty image
  // only the label gives the content its width.
  EXPECT_EQ(ContentOf(form1), Extent(label.right() + 1, 24));
  ExpectViewShowsPicture(form1);

  Load(dir.Write("map.txt", kSmallMap));
  // Still the box of the first load; the second added none.
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 60, 40));
  ExpectViewShowsPicture(form1);
}

TEST_F(MainWindowTest, FileDialogStartsWithTheNameLastChosenAndIsPlacedOnTheMonitor) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  std::vector<QString> startNames;
  onDialog = [&](QFileDialog& dialog) {
    // Records the name the dialog opens with; value(0) gives an empty string if nothing is
    // selected.
    startNames.push_back(dialog.selectedFiles().value(0));
    // Placed by its outer size, with the frame the window system puts around
    // the program's windows (the offscreen platform draws one too).
    const QRect monitor = form1.screen()->geometry();
    const QMargins frame = form1.windowHandle()->frameMargins();
    const QSize outer = dialog.size().grownBy(frame);
    // geometry() leaves the frame out, so its margins are taken off to get the outer corner. The
    // free width is halved and a third of the free height goes above: an outer size of 600 x 500
    // on an 800 x 800 monitor at the origin starts at (100, 100).
    EXPECT_EQ(dialog.geometry().topLeft() - QPoint(frame.left(), frame.top()),
              QPoint(monitor.left() + (monitor.width() - outer.width()) / 2,
                     monitor.top() + (monitor.height() - outer.height()) / 3));
  };
  Load(map);
  // A cancel must not change the remembered name, which the next dialog shows.
  Load(std::nullopt);
  Load(dir.PathOf("missing.txt"));
  // Run only to see the name its dialog starts with: the missing file's, remembered although its
  // load failed.
  Load(std::nullopt);
  ASSERT_EQ(startNames.size(), 4u);
  EXPECT_NE(startNames[0], QString::fromStdString(map));
  EXPECT_EQ(startNames[1], QString::fromStdString(map));
  EXPECT_EQ(startNames[2], QString::fromStdString(map));
  EXPECT_EQ(startNames[3], QString::fromStdString(dir.PathOf("missing.txt")));
}

TEST_F(MainWindowTest, ScrollBarsFollowThePictureSize) {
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
TEST_F(MainWindowTest, ScrollBarsShowOnlyWhereTheContentDoesNotFit) {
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
    EXPECT_EQ(ScrollOffset(form1), QPoint(across->maximum(), down->maximum()));
    ExpectViewShowsPicture(form1);
  }
}

TEST_F(MainWindowTest, ScrollsByArrowPageAndWheelAndTakesTheThumbOnRelease) {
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

  const QPointF inside(100, 100);
  QWheelEvent wheel(inside, view->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  const int top = ScrollOffset(form1).y();
  QApplication::sendEvent(view, &wheel);
  EXPECT_EQ(ScrollOffset(form1).y(), top + QApplication::wheelScrollLines() * 8);
  ExpectViewShowsPicture(form1);
}

// 60 x 20,000,000 pixels, more than a widget can be.
TEST_F(MainWindowTest, AMapOfAMillionLinesScrollsToItsLastRow) {
  TempDir dir;
  std::string map;
  map.reserve(5'000'000);
  for (int i = 1; i < 1'000'000; ++i) map += "...\r\n";
  map += "S:C\r\n";
  Load(dir.Write("tall.txt", map));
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
TEST_F(MainWindowTest, AnImageAsLargeAsTheCountersScrollsToItsFarCorner) {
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

TEST_F(MainWindowTest, EveryFailureOfACommandEndsInABox) {
  struct Case {
    const char* what;
    std::function<void()> command;
    QString text;
  };
  // A message gains a full stop, but an empty one stays empty; the "č" shows that an exception's
  // text is read as UTF-8.
  const Case cases[] = {
      {"a failure", [] { throw Failure(0, "Disk full"); }, "Disk full."},
      {"a failure without a message", [] { throw Failure(7, ""); }, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"any other exception", [] { throw std::runtime_error("Chyba č"); }, "Chyba č."},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that the count below covers this command alone.
    boxes.clear();
    form1.RunCommand(c.command);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    EXPECT_EQ(boxes[0].caption, form1.applicationTitle) << c.what;
  }
}

}  // namespace
