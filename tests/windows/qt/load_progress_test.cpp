// Long loads offscreen: the progress window, stopping a load from it, and
// closing the main window while a load runs; the output command's long
// reading of the map file, watched the same way. The loads run against a
// clock of the test's own that moves on by a fixed step at every read, so that
// when the window shows depends on the number of reads, never on how fast
// they are.
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <chrono>
#include <string>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"
#include "windows/qt/load_progress.h"
#include "windows/qt/window_style.h"

namespace {

// Where the image stands in the scrolled content.
QRect ImageGeometry(const TForm1& form) {
  const PictureView::ImageBox& image = form.ScrollBox->Image1();
  return QRect(static_cast<int>(image.left), static_cast<int>(image.top),
               static_cast<int>(image.width), static_cast<int>(image.height));
}

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kSmallMap[] = "S.X\r\n:.C\r\n";  // 60 x 40 pixels
constexpr off_t kTebibyte = off_t{1} << 40;

// How many descriptors of this process have the named file open. Counted by
// the file itself, since the window system opens descriptors of its own.
int DescriptorsOn(const std::string& name) {
  struct stat file;
  if (::stat(name.c_str(), &file) != 0) return -1;
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    struct stat open;
    if (::fstat(fd, &open) == 0 && open.st_dev == file.st_dev && open.st_ino == file.st_ino)
      ++count;
  }
  return count;
}

// How to stop a load from its progress window.
enum class Stop { None, CancelButton, Escape, CloseBox, MainWindowClosed };

// What a watched load showed.
struct Seen {
  bool shown = false;
  Clock::duration shownAfter{};  // since the load started
  QString title, text, button;
  bool othersEnabled = true;  // the main window or the legend, while it showed
  QFont font;
  int barMinimum = -1, barMaximum = -1, barValue = -1;
  int paints = 0;          // of the progress window
  int readsAfterStop = 0;  // reads the load made once the stop was sent
  // The main window's view once the text is being drawn.
  Extent contentWhileDrawing{-1, -1};
  QPoint scrollWhileDrawing{-1, -1};
  QImage viewWhileDrawing;
};

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
 public:
  PaintCounter(int& paints, QObject* parent) : QObject(parent), paints_(paints) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int& paints_;
};

class LoadProgressTest : public WindowTest {
 protected:
  LoadProgressTest() {
    form1.show();
    form1.loadClock = [this] { return Tick(); };
  }

  QDialog* ProgressWindow() { return form1.findChild<QDialog*>(QStringLiteral("LoadProgress1")); }

  // Loads the map with every read taking `step` on the clock; the progress
  // window, once it has painted, is stopped as `stop` says. The stop is sent
  // as the user's input would come: through the event loop.
  Seen WatchedLoad(const std::string& map, Clock::duration step, Stop stop) {
    StartWatching(step, stop);
    if (stop == Stop::MainWindowClosed) {
      // The load runs from the program's own event loop, which closing the
      // main window ends; the timer only bounds a test that fails.
      answers.push_back(QString::fromStdString(map));
      QTimer::singleShot(0, form1.Nastmapu1, &QAction::trigger);
      QTimer bound;
      bound.setSingleShot(true);
      QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
      bound.start(60s);
      loopResult_ = QApplication::exec();
    } else {
      Load(map);
    }
    return seen_;
  }

  // Makes the output file from the map last loaded, watched as WatchedLoad
  // watches a load.
  Seen WatchedOutput(const std::string& output, Clock::duration step, Stop stop) {
    StartWatching(step, stop);
    answers.push_back(QString::fromStdString(output));
    form1.Uloitvstupnsoubor1->trigger();
    return seen_;
  }

  int loopResult_ = -1;

 private:
  void StartWatching(Clock::duration step, Stop stop) {
    seen_ = Seen();
    step_ = step;
    stop_ = stop;
    stopSent_ = false;
    calls_ = 0;
  }

  // The test's clock: called once as the load starts, then before each read.
  Clock::time_point Tick() {
    now_ += step_;
    if (calls_++ == 0) {
      start_ = now_;
      return now_;
    }
    if (stopSent_) ++seen_.readsAfterStop;
    QDialog* window = ProgressWindow();
    if (window && window->isVisible()) {
      if (!seen_.shown) FirstSight(*window);
      Follow(*window);
    }
    return now_;
  }

  void FirstSight(QDialog& window) {
    seen_.shown = true;
    // It was shown at the read before this one.
    seen_.shownAfter = now_ - step_ - start_;
    seen_.title = window.windowTitle();
    seen_.othersEnabled = form1.isEnabled() || form2.isEnabled();
    seen_.font = window.font();
    if (auto* button = window.findChild<QPushButton*>(QStringLiteral("Zrusit1")))
      seen_.button = button->text();
    window.installEventFilter(new PaintCounter(seen_.paints, &window));
    // No other command starts while a load runs: neither a second load, which
    // would ask a file dialog nobody answers, nor the exit.
    form1.Nastmapu1->trigger();
    form1.Konec1->trigger();
  }

  void Follow(QDialog& window) {
    if (auto* text = window.findChild<QLabel*>()) seen_.text = text->text();
    if (seen_.text.contains(QStringLiteral("Kreslení")) && seen_.viewWhileDrawing.isNull()) {
      seen_.contentWhileDrawing = ContentOf(form1);
      seen_.scrollWhileDrawing = ScrollOffset(form1);
      seen_.viewWhileDrawing = form1.ScrollBox->viewport()->grab().toImage();
    }
    if (auto* bar = window.findChild<QProgressBar*>()) {
      seen_.barMinimum = bar->minimum();
      seen_.barMaximum = bar->maximum();
      seen_.barValue = bar->value();
    }
    // A load that the stop did not end is ended all the same, for the test to go on.
    if (now_ - start_ > 30s) window.reject();
    // The stop waits for the window's first paint, for a while.
    if (stop_ == Stop::None || stopSent_ || (seen_.paints == 0 && now_ - start_ < 3s)) return;
    stopSent_ = true;
    switch (stop_) {
      case Stop::CancelButton:
        QMetaObject::invokeMethod(window.findChild<QPushButton*>(QStringLiteral("Zrusit1")),
                                  &QPushButton::click, Qt::QueuedConnection);
        break;
      case Stop::Escape:
        QCoreApplication::postEvent(
            &window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        break;
      case Stop::CloseBox:
        QMetaObject::invokeMethod(&window, &QWidget::close, Qt::QueuedConnection);
        break;
      case Stop::MainWindowClosed:
        QMetaObject::invokeMethod(&form1, &QWidget::close, Qt::QueuedConnection);
        break;
      case Stop::None:
        break;
    }
  }

  Clock::time_point now_{}, start_{};
  Clock::duration step_{};
  Stop stop_ = Stop::None;
  bool stopSent_ = false;
  int calls_ = 0;
  Seen seen_;
};

// The window shows once the load has run half a second, within one turn of
// the event loop (10 ms) and one read after it; never before.
void ExpectShownAfterHalfASecond(const Seen& seen, Clock::duration step) {
  ASSERT_TRUE(seen.shown);
  EXPECT_GE(seen.shownAfter, 500ms);
  EXPECT_LT(seen.shownAfter, 510ms + step);
}

// A stopped load ends at its next turn of the event loop.
void ExpectEndedAtOnce(const Seen& seen, Clock::duration step) {
  EXPECT_GE(seen.readsAfterStop, 1);
  EXPECT_LE(seen.readsAfterStop, 10ms / step + 2);
}

TEST_F(LoadProgressTest, AStoppedLoadEndsAsAFailedReadWithoutABox) {
  form2.show();  // disabled with the main window while the progress window shows
  TempDir dir;
  const std::string good = dir.Write("good.txt", kSmallMap);
  // The measuring reads a terabyte of one line; the drawing of the other map
  // reads 64 MB of its third line, far past the half second.
  const std::string measuringForever = dir.WriteSparse("measuring.txt", "S.X\r\n", kTebibyte);
  const std::string drawingLong = dir.WriteSparse("drawing.txt", kSmallMap, 64 << 20);
  // The long line is drawn as it is read: its first characters fill the row.
  const std::string reference = dir.Write("reference.txt", std::string("S.X\r\n:.C\r\n\0\0\0", 13));
  struct Case {
    const char* what;
    const std::string& map;
    Clock::duration step;  // a read: 1 ms stops the measuring; 0.4 ms the drawing
    Stop stop;
    const char* phase;
  };
  const Case cases[] = {
      {"measuring stopped by Zrušit", measuringForever, 1ms, Stop::CancelButton, "Měření mapy"},
      {"measuring stopped by Escape", measuringForever, 1ms, Stop::Escape, "Měření mapy"},
      {"drawing stopped by the close box", drawingLong, 400us, Stop::CloseBox, "Kreslení mapy"},
      {"drawing stopped by Zrušit", drawingLong, 400us, Stop::CancelButton, "Kreslení mapy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(good);
    const QImage before = form1.ScrollBox->viewport()->grab().toImage();
    const Seen seen = WatchedLoad(c.map, c.step, c.stop);
    ExpectShownAfterHalfASecond(seen, c.step);
    ExpectEndedAtOnce(seen, c.step);
    EXPECT_EQ(seen.title, "Načítání mapy");
    EXPECT_EQ(seen.button, "Zrušit");
    EXPECT_FALSE(seen.othersEnabled);
    EXPECT_EQ(seen.font, WindowFont());
    EXPECT_GT(seen.paints, 0);
    EXPECT_TRUE(seen.text.startsWith(
        QStringLiteral("Načítání mapy…\n%1 – přečteno bajtů: ").arg(QString::fromUtf8(c.phase))))
        << seen.text.toStdString();
    EXPECT_TRUE(seen.text.endsWith(
        QLocale(QLocale::Czech).toString(qint64{c.map == drawingLong ? 64 << 20 : kTebibyte})))
        << seen.text.toStdString();
    // One bar for both readings of the file: the measuring its first half.
    EXPECT_EQ(seen.barMinimum, 0);
    EXPECT_EQ(seen.barMaximum, 1000);
    if (c.map == drawingLong) {
      EXPECT_GT(seen.barValue, 500);
    } else {
      EXPECT_LT(seen.barValue, 10);
    }

    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(form1.isVisible());
    EXPECT_TRUE(form1.isEnabled());
    EXPECT_TRUE(form2.isEnabled());
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
    EXPECT_EQ(DescriptorsOn(c.map), 0);
    EXPECT_EQ(mapState.MapWidth, 3);
    if (c.map == drawingLong) {
      // The two lines before the long one are drawn, and the start of the
      // long one; the image and the scroll extent follow the new picture.
      EXPECT_EQ(mapState.MapHeight, 3);
      EXPECT_EQ(ImageGeometry(form1), QRect(0, 24, 60, 60));
      EXPECT_EQ(form1.ScrollBox->ContentHeight(), 24 + 60);
      const QImage drawn = form1.ScrollBox->viewport()->grab().toImage();
      Load(reference);
      EXPECT_EQ(drawn, form1.ScrollBox->viewport()->grab().toImage());
    } else {
      // Stopped before the drawing: the picture shows the map before.
      EXPECT_EQ(mapState.MapHeight, 1);
      EXPECT_EQ(form1.ScrollBox->viewport()->grab().toImage(), before);
    }

    // The next load works, and one as short as this shows no window.
    const Seen next = WatchedLoad(good, 1ms, Stop::None);
    EXPECT_FALSE(next.shown);
    EXPECT_EQ(ImageGeometry(form1), QRect(0, 24, 60, 40));
    EXPECT_TRUE(boxes.empty());
  }
}

// While the text of a long map is drawn, the view shows the new picture from
// its top-left corner, its grid in full, and scrolls over the new map, not
// over the larger one before it; stopped there, it stays so. A load stopped
// while measuring leaves the view where it was.
TEST_F(LoadProgressTest, TheViewFollowsTheNewMapWhileItsTextIsDrawn) {
  TempDir dir;
  const std::string large = dir.Write("large.txt", MapOf(100, 100));
  const QPoint scrolled(300, 500);
  const auto scrolledIn = [&] {
    Load(large);
    form1.ScrollBox->horizontalScrollBar()->setValue(scrolled.x());
    form1.ScrollBox->verticalScrollBar()->setValue(scrolled.y());
  };
  scrolledIn();
  WatchedLoad(dir.WriteSparse("measuring.txt", "S.X\r\n", kTebibyte), 1ms, Stop::Escape);
  EXPECT_EQ(ScrollOffset(form1), scrolled);

  scrolledIn();
  // Three lines, 60 x 60 pixels; the third is 64 MB long.
  const std::string drawingLong = dir.WriteSparse("drawing.txt", kSmallMap, 64 << 20);
  const Seen seen = WatchedLoad(drawingLong, 400us, Stop::CancelButton);
  ASSERT_FALSE(seen.viewWhileDrawing.isNull()) << "never seen drawing";
  EXPECT_EQ(seen.contentWhileDrawing, Extent(form1.Label1->width(), 24 + 60));
  EXPECT_EQ(seen.scrollWhileDrawing, QPoint(0, 0));
  for (int y = 24; y < 24 + 60; ++y) {
    EXPECT_EQ(seen.viewWhileDrawing.pixel(0, y), kBlack) << "the frame's left edge at " << y;
    EXPECT_EQ(seen.viewWhileDrawing.pixel(60, y), form1.palette().color(QPalette::Window).rgb())
        << "right of the picture at " << y;
  }
  EXPECT_EQ(ScrollOffset(form1), QPoint(0, 0));
}

// A device has no size: the bar only shows that the load is busy. /dev/zero
// fails once its first line is wider than any picture, and the progress
// window has gone by the time the box shows.
TEST_F(LoadProgressTest, ADeviceShowsABusyBarAndItsFailureComesAfterTheWindow) {
  bool windowAtBox = true;
  form1.answerMessageBox = [&](QMessageBox& box) {
    windowAtBox = ProgressWindow() != nullptr;
    boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
  };
  const Seen seen = WatchedLoad("/dev/zero", 1ms, Stop::None);
  ExpectShownAfterHalfASecond(seen, 1ms);
  EXPECT_EQ(seen.barMinimum, 0);
  EXPECT_EQ(seen.barMaximum, 0);
  EXPECT_FALSE(seen.text.contains(QStringLiteral(" z "))) << seen.text.toStdString();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Out of system resources.");
  EXPECT_FALSE(windowAtBox);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_EQ(DescriptorsOn("/dev/zero"), 0);
}

// The output command reads the map file through once more, for as long as
// the file goes: a device never ends. It shows the same window, named for the
// output, and stops the same way; the output file stays as the command left
// it, created and empty.
TEST_F(LoadProgressTest, AStoppedOutputClosesBothFilesAndLeavesTheOutputEmpty) {
  form2.show();
  TempDir dir;
  const std::string huge = dir.WriteSparse("huge.txt", "S.X\r\n", kTebibyte);
  const std::string output = dir.PathOf("out.txt");
  struct Case {
    const char* what;
    std::string map;
    Stop stop;
  };
  const Case cases[] = {
      {"/dev/zero stopped by Zrušit", "/dev/zero", Stop::CancelButton},
      {"1 TiB map stopped by Zrušit", huge, Stop::CancelButton},
      {"1 TiB map stopped by Escape", huge, Stop::Escape},
      {"1 TiB map stopped by the close box", huge, Stop::CloseBox},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded, then stopped: the map file stays the one chosen.
    EXPECT_TRUE(WatchedLoad(c.map, 1ms, Stop::CancelButton).shown);
    dir.Write("out.txt", "earlier output");
    const Seen seen = WatchedOutput(output, 1ms, c.stop);
    ExpectShownAfterHalfASecond(seen, 1ms);
    ExpectEndedAtOnce(seen, 1ms);
    EXPECT_EQ(seen.title, "Generování výstupního souboru");
    EXPECT_EQ(seen.button, "Zrušit");
    EXPECT_FALSE(seen.othersEnabled);
    EXPECT_GT(seen.paints, 0);
    EXPECT_TRUE(seen.text.startsWith(
        QStringLiteral("Generování výstupního souboru…\nČtení mapy – přečteno bajtů: ")))
        << seen.text.toStdString();
    // One bar for the one reading; a device's is busy.
    EXPECT_EQ(seen.barMinimum, 0);
    EXPECT_EQ(seen.barMaximum, c.map == huge ? 1000 : 0);
    if (c.map == huge) {
      EXPECT_LT(seen.barValue, 10);
    }

    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ProgressWindow(), nullptr);
    EXPECT_TRUE(form1.isEnabled());
    EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
    EXPECT_EQ(mapState.OutputFile.mode, TextFile::Mode::Closed);
    EXPECT_EQ(DescriptorsOn(c.map), 0);
    EXPECT_EQ(DescriptorsOn(output), 0);
    EXPECT_EQ(ReadWholeFile(output), "");
  }
  // A short map's output runs to its end without a window.
  Load(dir.Write("good.txt", kSmallMap));
  dir.Write("out.txt", "earlier output");
  EXPECT_FALSE(WatchedOutput(output, 1ms, Stop::None).shown);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadWholeFile(output), "");
}

TEST_F(LoadProgressTest, ClosingTheMainWindowDuringALoadEndsTheEventLoop) {
  TempDir dir;
  const std::string map = dir.WriteSparse("huge.txt", "\n", kTebibyte);
  const Seen seen = WatchedLoad(map, 1ms, Stop::MainWindowClosed);
  EXPECT_EQ(loopResult_, 0);
  ExpectShownAfterHalfASecond(seen, 1ms);
  ExpectEndedAtOnce(seen, 1ms);
  EXPECT_FALSE(form1.isVisible());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_EQ(DescriptorsOn(map), 0);
}

}  // namespace
