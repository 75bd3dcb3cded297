// The main window offscreen: its layout and menu, the load command's paths
// and the failure boxes.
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
#include <QWindow>

#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "system/failure.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"

namespace {

constexpr char kSmallMap[] = "S.X\r\n:.C\r\n";  // 60 x 40 pixels

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* action : actions) texts.append(action->text());
  return texts;
}

using MainWindowTest = WindowTest;

TEST_F(MainWindowTest, HasItsDesignedLayout) {
  EXPECT_EQ(form1.windowTitle(), "Trasomat");
  // The outer rectangle, its frame included (the offscreen platform draws
  // one too).
  form1.show();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return form1.frameGeometry() == QRect(258, 139, 870, 640); }, 5000))
      << form1.frameGeometry().x() << ", " << form1.frameGeometry().y() << ", "
      << form1.frameGeometry().width() << " x " << form1.frameGeometry().height();
  EXPECT_EQ(form1.font().pixelSize(), 11);
  EXPECT_EQ(form1.Label1->text(), "Obsah vstupního souboru:");
  EXPECT_EQ(form1.Label1->pos(), QPoint(0, 8));
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 217, 225));
  EXPECT_EQ(ContentOf(form1), Extent(217, 24 + 225));
  for (QScrollBar* bar :
       {form1.ScrollBox->horizontalScrollBar(), form1.ScrollBox->verticalScrollBar()}) {
    EXPECT_EQ(bar->singleStep(), 8);
    EXPECT_FALSE(bar->hasTracking());
  }
  // Before the first map the image shows the window's colour.
  ASSERT_FALSE(form1.ScrollBox->MapPicture.HasPicture());
  ExpectViewShowsPicture(form1);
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

// F10 selects the menu bar's first item, without opening it, as Alt alone
// does; the arrows then move along the bar, and F10 again leaves it.
TEST_F(MainWindowTest, F10SelectsTheMenuBarAsAltAloneDoes) {
  form1.show();
  form1.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form1));
  ASSERT_EQ(QApplication::focusWidget(), form1.ScrollBox);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt, Qt::AltModifier);
  const QAction* byAlt = form1.MainMenu1->activeAction();
  const QWidget* focusByAlt = QApplication::focusWidget();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  ASSERT_EQ(form1.MainMenu1->activeAction(), nullptr);
  ASSERT_EQ(QApplication::focusWidget(), form1.ScrollBox);

  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  EXPECT_EQ(form1.MainMenu1->activeAction(), form1.Soubor1->menuAction());
  EXPECT_EQ(form1.MainMenu1->activeAction(), byAlt);
  EXPECT_EQ(QApplication::focusWidget(), focusByAlt);
  EXPECT_FALSE(form1.Soubor1->isVisible());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
  EXPECT_EQ(form1.MainMenu1->activeAction(), form1.Legenda1);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  EXPECT_EQ(form1.MainMenu1->activeAction(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), form1.ScrollBox);
  EXPECT_FALSE(form2.isVisible());  // nothing was chosen
}

TEST_F(MainWindowTest, FileDialogsTakeAnyNameWithoutQuestions) {
  EXPECT_EQ(form1.OpenDialog1()->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(form1.SaveDialog1()->acceptMode(), QFileDialog::AcceptSave);
  for (QFileDialog* dialog : {form1.OpenDialog1(), form1.SaveDialog1()}) {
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
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
  EXPECT_EQ(View(form1), before);

  Load(QString());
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
  Load(huge);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Out of system resources.");
  EXPECT_FALSE(form1.ScrollBox->MapPicture.HasPicture());
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 0, 0));
  const QRect label = form1.Label1->geometry();
  EXPECT_EQ(ContentOf(form1), Extent(label.right() + 1, 24));
  ExpectViewShowsPicture(form1);

  Load(dir.Write("map.txt", kSmallMap));
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(PlaceOf(form1.ScrollBox->Image1()), QRect(0, 24, 60, 40));
  ExpectViewShowsPicture(form1);
}

TEST_F(MainWindowTest, FileDialogStartsWithTheNameLastChosenAndIsPlacedOnTheMonitor) {
  TempDir dir;
  const std::string map = dir.Write("map.txt", kSmallMap);
  std::vector<QString> startNames;
  onDialog = [&](QFileDialog& dialog) {
    startNames.push_back(dialog.selectedFiles().value(0));
    // Placed by its outer size, with the frame the window system puts around
    // the program's windows (the offscreen platform draws one too).
    const QRect monitor = form1.screen()->geometry();
    const QMargins frame = form1.windowHandle()->frameMargins();
    const QSize outer = dialog.size().grownBy(frame);
    EXPECT_EQ(dialog.geometry().topLeft() - QPoint(frame.left(), frame.top()),
              QPoint(monitor.left() + (monitor.width() - outer.width()) / 2,
                     monitor.top() + (monitor.height() - outer.height()) / 3));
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
    form1.RunMenuCommand(c.command);
    ASSERT_EQ(boxes.size(), 1u) << c.what;
    EXPECT_EQ(boxes[0].text, c.text) << c.what;
    EXPECT_EQ(boxes[0].caption, form1.applicationTitle) << c.what;
  }
}

}  // namespace
