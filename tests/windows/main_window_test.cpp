// The main window offscreen: its layout and menu, the load command's paths,
// the failure boxes and the scrolling.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <new>
#include <stdexcept>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "platform/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/window_fixture.h"

namespace {

constexpr char kSmallMap[] = "S.X\r\n:.C\r\n";  // 60 x 40 pixels

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) texts.append(action->text());
  return texts;
}

// Image1 shows every pixel of the picture where it is.
void ExpectImageShowsPicture(QWidget* image) {
  const QImage shown = image->grab().toImage();
  ASSERT_EQ(shown.size(), QSize(MapPicture.Width(), MapPicture.Height()));
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      ASSERT_EQ(shown.pixel(x, y), MapPicture.PixelAt(x, y)) << x << ", " << y;
    }
  }
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, HasItsDesignedLayout) {
  EXPECT_EQ(form1.windowTitle(), "Trasomat");
  EXPECT_EQ(form1.pos(), QPoint(258, 139));
  EXPECT_EQ(form1.size(), QSize(870, 640));
  EXPECT_EQ(form1.font().pixelSize(), 11);
  EXPECT_EQ(form1.Label1->text(), "Obsah vstupního souboru:");
  EXPECT_EQ(form1.Label1->pos(), QPoint(0, 8));
  EXPECT_EQ(form1.Image1->geometry(), QRect(0, 24, 217, 225));
  EXPECT_EQ(form1.ScrollBox->widget()->size(), QSize(217, 24 + 225));
  for (QScrollBar* bar :
       {form1.ScrollBox->horizontalScrollBar(), form1.ScrollBox->verticalScrollBar()}) {
    EXPECT_EQ(bar->singleStep(), 8);
    EXPECT_FALSE(bar->hasTracking());
  }
}

TEST_F(MainWindowTest, MenuHasItsItemsWithAccessLettersAndNoShortcuts) {
  EXPECT_EQ(Texts(form1.MainMenu1->actions()), QStringList({"&Soubor", "&Legenda"}));
  EXPECT_EQ(form1.MainMenu1->actions()[0]->menu(), form1.Soubor1);
  EXPECT_EQ(Texts(form1.Soubor1->actions()),
            QStringList({"&Načíst mapu", "&Vygenerovat výstupní soubor", "&Konec"}));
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
  EXPECT_EQ(form1.Image1->geometry(), QRect(0, 24, 60, 40));
  ExpectImageShowsPicture(form1.Image1);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

TEST_F(MainWindowTest, CancelOrAnEmptyNameLeavesThePictureAndResetsTheCounters) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  Load(map);
  const QImage before = form1.Image1->grab().toImage();

  Load(std::nullopt);
  EXPECT_EQ(mapState.InputFileName, map);
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(form1.Image1->grab().toImage(), before);

  Load(QString());
  EXPECT_EQ(mapState.InputFileName, "");
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(form1.Image1->grab().toImage(), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainWindowTest, AMissingFileShowsFileNotFoundAndKeepsThePicture) {
  TempDir dir;
  Load(dir.Write("map.txt", kSmallMap));
  const QImage before = form1.Image1->grab().toImage();

  Load(dir.PathOf("missing.txt"));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "File not found.");
  EXPECT_EQ(boxes[0].caption, applicationTitle);
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(form1.Image1->geometry(), QRect(0, 24, 60, 40));
  EXPECT_EQ(form1.Image1->grab().toImage(), before);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

TEST_F(MainWindowTest, APictureTooLargeToMakeShowsNoPictureUntilTheNextMap) {
  TempDir dir;
  // A first line one character wider than a picture can be.
  const std::string huge = dir.WriteSparse("huge.txt", "", int64_t{INT32_MAX / CellSize + 1});
  Load(huge);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Out of system resources.");
  EXPECT_FALSE(MapPicture.HasPicture());
  EXPECT_EQ(form1.Image1->size(), QSize(0, 0));
  const QRect label = form1.Label1->geometry();
  EXPECT_EQ(form1.ScrollBox->widget()->size(), QSize(label.right() + 1, 24));

  Load(dir.Write("map.txt", kSmallMap));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(form1.Image1->geometry(), QRect(0, 24, 60, 40));
  ExpectImageShowsPicture(form1.Image1);
}

TEST_F(MainWindowTest, FileDialogStartsWithTheNameLastChosenAndIsPlacedOnTheMonitor) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  std::vector<QString> startNames;
  onDialog = [&](QFileDialog& dialog) {
    startNames.push_back(dialog.selectedFiles().value(0));
    const QRect monitor = form1.screen()->geometry();
    EXPECT_EQ(dialog.pos(), QPoint(monitor.left() + (monitor.width() - dialog.width()) / 2,
                                   monitor.top() + (monitor.height() - dialog.height()) / 3));
  };
  Load(map);
  Load(std::nullopt);
  Load(dir.PathOf("missing.txt"));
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
  const std::string row(60, 'X');
  std::string large;
  for (int i = 0; i < 40; ++i) large += row + "\r\n";
  Load(dir.Write("large.txt", large));  // 1200 x 800 pixels
  EXPECT_EQ(form1.ScrollBox->widget()->size(), QSize(1200, 24 + 800));
  QApplication::processEvents();
  QScrollBar* across = form1.ScrollBox->horizontalScrollBar();
  QScrollBar* down = form1.ScrollBox->verticalScrollBar();
  EXPECT_TRUE(across->isVisible());
  EXPECT_TRUE(down->isVisible());
  EXPECT_EQ(across->pageStep(), form1.ScrollBox->viewport()->width());
  EXPECT_EQ(down->pageStep(), form1.ScrollBox->viewport()->height());
  EXPECT_EQ(across->maximum(), 1200 - form1.ScrollBox->viewport()->width());

  Load(dir.Write("small.txt", kSmallMap));
  QApplication::processEvents();
  EXPECT_FALSE(across->isVisible());
  EXPECT_FALSE(down->isVisible());
}

TEST_F(MainWindowTest, EveryFailureOfACommandEndsInABox) {
  struct Case {
    const char* what;
    std::function<void()> command;
    QString text;
  };
  const Case cases[] = {
      {"a failure", [] { throw Failure(0, "Disk full"); }, "Disk full."},
      {"a failure without a message", [] { throw Failure(7, ""); }, ""},
      {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
      {"any other exception", [] { throw std::runtime_error("Chyba č"); }, "Chyba č."},
  };
  for (const Case& c : cases) {
    boxes.clear();
    form1.RunCommand(c.command);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    EXPECT_EQ(boxes[0].caption, applicationTitle) << c.what;
  }
}

}  // namespace
