#include "windows/Unit1.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <new>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "map/output_scan.h"
#include "platform/failure.h"
#include "platform/window_text.h"
#include "windows/Unit2.h"
#include "windows/load_progress.h"
#include "windows/window_style.h"

QString applicationTitle;
TForm1* Form1 = nullptr;

std::function<std::optional<QString>(QFileDialog&)> AnswerFileDialog =
    [](QFileDialog& dialog) -> std::optional<QString> {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
};

std::function<void(QMessageBox&)> AnswerMessageBox = [](QMessageBox& box) { box.exec(); };

namespace {

constexpr int kScrollStep = 8;

// Qt's modal dialogs block the other windows but leave giving the focus back
// to the window manager, and a desktop may have none: the window that was
// active before a dialog is made active again after it.
void Reactivate(const QPointer<QWidget>& window) {
  if (window) window->activateWindow();
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Trasomat"));
  setFont(WindowFont());

  content_ = new QWidget;
  Label1 = PlaceLabel(content_, "Label1", 0, 8, QStringLiteral("Obsah vstupního souboru:"));
  Image1 = new QWidget(content_);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 24, 217, 225);
  Image1->installEventFilter(this);

  ScrollBox = new QScrollArea;
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  ScrollBox->setFrameShape(QFrame::NoFrame);
  ScrollBox->setWidget(content_);
  // The page step follows the visible extent by itself; these Qt keeps.
  for (QScrollBar* bar : {ScrollBox->horizontalScrollBar(), ScrollBox->verticalScrollBar()}) {
    bar->setSingleStep(kScrollStep);
    bar->setTracking(false);
  }
  setCentralWidget(ScrollBox);
  FitContent();

  CreateMenu();
  OpenDialog1 = CreateFileDialog("OpenDialog1", false);
  SaveDialog1 = CreateFileDialog("SaveDialog1", true);

  // The window's outer top-left corner and, where the window system draws no
  // frame of its own, its outer size.
  move(258, 139);
  resize(870, 640);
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
  dialog.selectFile(fileName);
  if (!dialog.testAttribute(Qt::WA_Resized)) dialog.adjustSize();

  QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
  QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect monitor = screen->geometry();
  dialog.move(monitor.left() + (monitor.width() - dialog.width()) / 2,
              monitor.top() + (monitor.height() - dialog.height()) / 3);

  QPointer<QWidget> active = QApplication::activeWindow();
  std::optional<QString> chosen = AnswerFileDialog(dialog);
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
  AnswerMessageBox(box);
  Reactivate(active);
}

void TForm1::Nastmapu1Click() {
  ResetMapState();
  if (!ExecuteFileDialog(*OpenDialog1, OpenDialog1FileName)) return;
  mapState.InputFileName = QFile::encodeName(OpenDialog1FileName).toStdString();
  if (mapState.InputFileName.empty()) return;
  LoadProgress progress(this);
  ScanMapFile();
  try {
    progress.StartDrawing();
    DrawGrid();
    DrawMapText();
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
  if (MapPicture.HasPicture()) {
    Image1->resize(MapPicture.Width(), MapPicture.Height());
  } else {
    Image1->resize(0, 0);
  }
  FitContent();
  Image1->update();
}

// The scrolled content reaches the right and bottom edges of its controls.
void TForm1::FitContent() {
  const QRect label = Label1->geometry();
  const QRect image = Image1->geometry();
  content_->resize(std::max(label.x() + label.width(), image.x() + image.width()),
                   std::max(label.y() + label.height(), image.y() + image.height()));
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Image1 && event->type() == QEvent::Paint) {
    if (MapPicture.HasPicture()) {
      QPainter painter(Image1);
      MapPicture.Paint(painter, static_cast<QPaintEvent*>(event)->rect());
    }
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
