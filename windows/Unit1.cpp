#include "windows/Unit1.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <new>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "map/output_scan.h"
#include "platform/failure.h"
#include "platform/window_text.h"
#include "windows/Unit2.h"
#include "windows/load_progress.h"
#include "windows/window_frame.h"
#include "windows/window_style.h"

TForm1* Form1 = nullptr;

namespace {

constexpr int kScrollStep = 8;
// The main window's outer rectangle on the screen, its frame included.
constexpr QRect kOuterRect(258, 139, 870, 640);

// Qt's modal dialogs block the other windows but leave giving the focus back
// to the window manager, and a desktop may have none: the window that was
// active before a dialog is made active again after it.
void Reactivate(const QPointer<QWidget>& window) {
  if (window) window->activateWindow();
}

// Qt's file dialog keeps its history, last folder, view mode and layout in
// Qt's own settings file, QtProject.conf under the user's configuration
// folder (and reads one under the system's): read as each dialog is made,
// written as it goes. The program keeps no settings: those files are looked
// for where none can be, below /dev/null, which is no folder, so none is ever
// found or made, and the user's other Qt programs keep theirs untouched.
void KeepNoSettings() {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
  }
}

// Puts the kept name, and nothing else, into the dialog's name box. A reused
// dialog still holds what a cancelled visit left in its name box and its file
// list, and selectFile() leaves both as they are.
void ShowKeptName(QFileDialog& dialog, const QString& fileName) {
  if (auto* files = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
    files->selectionModel()->clear();
  if (auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) box->clear();
  // An empty name would select the folder itself.
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
}

// The name box's completion list belongs to the box only while its dialog is
// open. Once the folder of a name typed before Return has been read, the
// completer would show the list again, after the dialog has closed, over the
// main window, where it would take the next key.
void AttachCompletionList(QFileDialog& dialog, bool open) {
  auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QCompleter* completer = box ? box->completer() : nullptr;
  if (!completer) return;
  completer->popup()->hide();
  completer->setWidget(open ? box : nullptr);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      applicationTitle(ApplicationTitle(QCoreApplication::applicationFilePath())),
      answerFileDialog([](QFileDialog& dialog) -> std::optional<QString> {
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.selectedFiles().value(0);
      }),
      answerMessageBox([](QMessageBox& box) { box.exec(); }) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Trasomat"));
  setFont(WindowFont());

  ScrollBox = new QAbstractScrollArea;
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  QWidget* view = ScrollBox->viewport();
  view->setBackgroundRole(QPalette::Window);  // where the image shows no picture
  view->installEventFilter(this);
  Label1 = PlaceLabel(view, "Label1", 0, 8, QStringLiteral("Obsah vstupního souboru:"));
  labelPlace_ = Label1->geometry();
  for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()}) {
    bar->setSingleStep(kScrollStep);
    bar->setTracking(false);
    connect(bar, &QScrollBar::valueChanged, this, &TForm1::FollowScroll);
  }
  setCentralWidget(ScrollBox);
  FitContent();

  CreateMenu();
  OpenDialog1 = CreateFileDialog("OpenDialog1", false);
  SaveDialog1 = CreateFileDialog("SaveDialog1", true);

  // The window's outer rectangle. Its frame is known only once the window
  // manager has put one around it: then the window is fitted once more.
  PlaceOuter(*this, kOuterRect, QMargins());
  create();
  windowHandle()->installEventFilter(this);
  FitFrame();
}

void TForm1::FitFrame() {
  if (frameFitted_) return;
  const QMargins frame = FrameOf(*this);
  if (frame.isNull()) return;
  frameFitted_ = true;
  PlaceOuter(*this, kOuterRect, frame);
}

void TForm1::CreateMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setNativeMenuBar(false);

  const QStringList bar = WithAccessLetters({QStringLiteral("Soubor"), QStringLiteral("Legenda")});
  const QStringList file =
      WithAccessLetters({QStringLiteral("Načíst mapu"),
                         QStringLiteral("Vygenerovat výstupní soubor"), QStringLiteral("Konec")});

  Soubor1 = MainMenu1->addMenu(bar[0]);
  Soubor1->setObjectName(QStringLiteral("Soubor1"));
  Nastmapu1 = Soubor1->addAction(file[0]);
  Uloitvstupnsoubor1 = Soubor1->addAction(file[1]);
  Konec1 = Soubor1->addAction(file[2]);
  Legenda1 = MainMenu1->addAction(bar[1]);

  auto hook = [this](QAction* action, const char* name, void (TForm1::*handler)()) {
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this,
            [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
  };
  hook(Nastmapu1, "Nastmapu1", &TForm1::Nastmapu1Click);
  hook(Uloitvstupnsoubor1, "Uloitvstupnsoubor1", &TForm1::Uloitvstupnsoubor1Click);
  hook(Konec1, "Konec1", &TForm1::Konec1Click);
  hook(Legenda1, "Legenda1", &TForm1::Legenda1Click);
}

QFileDialog* TForm1::CreateFileDialog(const char* name, bool forSaving) {
  KeepNoSettings();
  auto* dialog = new QFileDialog(this);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Any name is taken, whether the file or its folder exists or not, and an
  // existing file is overwritten without a question.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setOption(QFileDialog::DontConfirmOverwrite);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setNameFilter(QStringLiteral("*.txt"));
  dialog->setWindowModality(Qt::ApplicationModal);
  // Without a folder of its own the dialog would start in the one it was
  // last used in, in an earlier run.
  dialog->setDirectory(QDir::currentPath());
  return dialog;
}

bool TForm1::ExecuteFileDialog(QFileDialog& dialog, QString& fileName) {
  AttachCompletionList(dialog, true);
  ShowKeptName(dialog, fileName);
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();

  QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
  QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect monitor = screen->geometry();
  // Placed by its outer size. A dialog not yet shown has no frame known: the
  // main window's is taken for it.
  QMargins frame = FrameOf(dialog);
  if (frame.isNull()) frame = FrameOf(*this);
  const QSize outer = dialog.size().grownBy(frame);
  PlaceOuter(dialog,
             QRect(QPoint(monitor.left() + (monitor.width() - outer.width()) / 2,
                          monitor.top() + (monitor.height() - outer.height()) / 3),
                   outer),
             frame);

  QPointer<QWidget> active = QApplication::activeWindow();
  std::optional<QString> chosen = answerFileDialog(dialog);
  AttachCompletionList(dialog, false);
  Reactivate(active);
  if (!chosen) return false;
  fileName = *chosen;
  return true;
}

void TForm1::RunCommand(const std::function<void()>& command) {
  // A load gives the event loop turns while it runs; nothing that reaches the
  // menu in one of them may start a second command inside the first.
  if (commandRunning_) return;
  const QScopedValueRollback<bool> running(commandRunning_, true);
  // Taken before the command: a dialog of the command's own may just have
  // closed, and the window it gives the focus back to is not active yet.
  QPointer<QWidget> active = QApplication::activeWindow();
  // Nothing may be thrown through Qt's event loop.
  try {
    command();
  } catch (const LoadCancelled&) {
    // Stopped by the user, who needs no box to be told so.
  } catch (const Failure& failure) {
    ShowFailure(failure.message(), active);
  } catch (const std::bad_alloc&) {
    ShowFailure("Out of memory", active);
  } catch (const std::exception& failure) {
    ShowFailure(failure.what(), active);
  }
}

void TForm1::ShowFailure(const std::string& message, const QPointer<QWidget>& active) {
  QMessageBox box(QMessageBox::Critical, applicationTitle,
                  QString::fromStdString(FailureText(message)), QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  answerMessageBox(box);
  Reactivate(active);
}

void TForm1::Nastmapu1Click() {
  ResetMapState();
  if (!ExecuteFileDialog(*OpenDialog1, OpenDialog1FileName)) return;
  mapState.InputFileName = QFile::encodeName(OpenDialog1FileName).toStdString();
  if (mapState.InputFileName.empty()) return;
  LoadProgress progress(this, loadClock);
  // The map's reads give the progress window its turns while this load runs.
  struct ReadsWatched {
    explicit ReadsWatched(LoadProgress& progress) {
      mapState.InputFile.beforeRead = [&progress](const ReadProgress& read) {
        progress.BeforeRead(read);
      };
    }
    ~ReadsWatched() { mapState.InputFile.beforeRead = nullptr; }
  } watched(progress);
  const DrawingTurn turn = [&progress] { progress.Turn(); };
  ScanMapFile();
  try {
    progress.StartDrawing();
    DrawGrid(turn);
    DrawMapText(turn);
  } catch (...) {
    FollowPicture();
    throw;
  }
  FollowPicture();
}

void TForm1::Uloitvstupnsoubor1Click() {
  if (!ExecuteFileDialog(*SaveDialog1, SaveDialog1FileName)) return;
  mapState.OutputFileName = QFile::encodeName(SaveDialog1FileName).toStdString();
  if (mapState.OutputFileName.empty()) return;
  GenerateOutputFile();
}

void TForm1::Konec1Click() {
  close();
}

void TForm1::Legenda1Click() {
  Form2->showNormal();
  Form2->raise();
  Form2->activateWindow();
}

// Image1 takes the picture's size, or no room at all when there is no picture
// because its surface could not be made.
void TForm1::FollowPicture() {
  const bool shown = MapPicture.HasPicture();
  Image1.width = shown ? MapPicture.Width() : 0;
  Image1.height = shown ? MapPicture.Height() : 0;
  FitContent();
  ScrollBox->viewport()->update();
}

void TForm1::FitContent() {
  contentWidth_ =
      std::max<int64_t>(labelPlace_.x() + labelPlace_.width(), Image1.left + Image1.width);
  contentHeight_ =
      std::max<int64_t>(labelPlace_.y() + labelPlace_.height(), Image1.top + Image1.height);
  FitScrollBars();
}

namespace {

// A scroll bar counts in int, offsets here are 64-bit. The content reaches
// 24 + (2^31 - 1) pixels down at most, so what is left to scroll exceeds a
// bar's count only in a viewport less than 24 pixels tall. The bar then spans
// its whole count and one unit of it is reach / INT_MAX pixels (a hair more
// than one), so that its end still shows the content's end. Otherwise a
// bar's value is the offset itself.
int BarCount(int64_t reach) {
  return static_cast<int>(std::min<int64_t>(reach, INT_MAX));
}

int64_t OffsetOf(const QScrollBar& bar, int64_t reach) {
  if (reach <= INT_MAX) return bar.value();
  return (int64_t{bar.value()} * reach + INT_MAX / 2) / INT_MAX;
}

}  // namespace

// A bar in a direction only where the content is larger than the viewport;
// a page is the visible extent.
void TForm1::FitScrollBars() {
  QSize visible = ScrollBox->viewport()->size();
  // Bars still shown for a larger content must not keep each other needed:
  // a content that fits the viewport without bars needs none.
  const QSize largest = ScrollBox->maximumViewportSize();
  if (contentWidth_ <= largest.width() && contentHeight_ <= largest.height()) visible = largest;
  reachAcross_ = std::max<int64_t>(0, contentWidth_ - visible.width());
  reachDown_ = std::max<int64_t>(0, contentHeight_ - visible.height());
  QScrollBar* across = ScrollBox->horizontalScrollBar();
  QScrollBar* down = ScrollBox->verticalScrollBar();
  across->setPageStep(visible.width());
  down->setPageStep(visible.height());
  across->setRange(0, BarCount(reachAcross_));
  down->setRange(0, BarCount(reachDown_));
  FollowScroll();
}

int64_t TForm1::ScrollLeft() const {
  return OffsetOf(*ScrollBox->horizontalScrollBar(), reachAcross_);
}

int64_t TForm1::ScrollTop() const {
  return OffsetOf(*ScrollBox->verticalScrollBar(), reachDown_);
}

// Label1 scrolls along with the image, which the viewport paints anew. Far out
// of view it waits at a place that no coordinate overflows.
void TForm1::FollowScroll() {
  constexpr int64_t kFar = int64_t{1} << 30;
  const auto place = [](int64_t at) { return static_cast<int>(std::max(at, -kFar)); };
  Label1->move(place(labelPlace_.x() - ScrollLeft()), place(labelPlace_.y() - ScrollTop()));
  ScrollBox->viewport()->update();
}

// Paints the picture in the part of the image that `event` asks for; where the
// image has no picture the viewport shows its background.
void TForm1::PaintImage(const QPaintEvent& event) {
  if (!MapPicture.HasPicture()) return;
  // Where the picture's origin is on the viewport.
  const int64_t x = Image1.left - ScrollLeft();
  const int64_t y = Image1.top - ScrollTop();
  const QRect dirty = event.rect();
  const int64_t left = std::max<int64_t>(0, dirty.x() - x);
  const int64_t top = std::max<int64_t>(0, dirty.y() - y);
  const int64_t right =
      std::min<int64_t>({Image1.width, MapPicture.Width(), int64_t{dirty.x()} + dirty.width() - x});
  const int64_t bottom = std::min<int64_t>(
      {Image1.height, MapPicture.Height(), int64_t{dirty.y()} + dirty.height() - y});
  if (left >= right || top >= bottom) return;
  QPainter painter(ScrollBox->viewport());
  painter.translate(static_cast<qreal>(x), static_cast<qreal>(y));
  MapPicture.Paint(painter, QRect(static_cast<int>(left), static_cast<int>(top),
                                  static_cast<int>(right - left), static_cast<int>(bottom - top)));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle()) FitFrame();
  if (watched == ScrollBox->viewport()) {
    if (event->type() == QEvent::Paint) {
      PaintImage(*static_cast<QPaintEvent*>(event));
      return true;
    }
    if (event->type() == QEvent::Resize) FitScrollBars();
  }
  return QMainWindow::eventFilter(watched, event);
}
