#include "windows/qt/Unit1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScopedValueRollback>

#include "map/map_state.h"
#include "windows/qt/Unit2.h"
#include "windows/qt/window_frame.h"
#include "windows/qt/window_style.h"
#include "windows/window_text.h"

TForm1* Form1 = nullptr;

namespace {

// The main window's outer rectangle on the screen, its frame included, where
// it fits the screen.
constexpr QRect kOuterRect(258, 139, 870, 640);

// Qt's modal dialogs block the other windows but leave giving the focus back
// to the window manager, and a desktop may have none: the window that was
// active before a dialog is made active again after it.
void Reactivate(const QPointer<QWidget>& window) {
  if (window) window->activateWindow();
}

// To a screen reader the view is an image, where Qt would make it a plain
// pane, with the scroll bars and Label1 inside it as Qt gives them.
QAccessibleInterface* MapViewAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("PictureView") || !object || !object->isWidgetType())
    return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Graphic);
}

void MakeTheMapViewAnImage() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(MapViewAccessible);
}

// What the view tells a screen reader: the map that the picture shows, by its
// file's name and its size in cells.
QString MapViewName(const Surface& picture) {
  if (!picture.HasPicture()) return QStringLiteral("Žádná mapa není načtena");
  const QString file = QFile::decodeName(QByteArray::fromStdString(mapState.InputFileName));
  // In one pass, so that a "%2" of the name stays as it is.
  return QStringLiteral("Mapa %1, %2 x %3")
      .arg(QFileInfo(file).fileName(), QString::number(mapState.MapWidth),
           QString::number(mapState.MapHeight));
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent),
      applicationTitle(QString::fromStdString(
          ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()))),
      answerMessageBox([](QMessageBox& box) { box.exec(); }) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Trasomat"));
  setAccessibleDescription(QStringLiteral("Zobrazuje mapu ze souboru"));
  setFont(WindowFont());

  MakeTheMapViewAnImage();
  ScrollBox = new PictureView;
  ScrollBox->setAccessibleName(MapViewName(ScrollBox->MapPicture));
  ScrollBox->setAccessibleDescription(
      QStringLiteral("Šipky, Page Up, Page Down, Home a End posouvají mapu"));
  Label1 =
      PlaceLabel(ScrollBox->viewport(), "Label1", 0, 8, QStringLiteral("Obsah vstupního souboru:"));
  Label1->setBuddy(ScrollBox);  // the label of the view, to a screen reader
  ScrollBox->ScrollAlong(*Label1);
  setCentralWidget(ScrollBox);
  ScrollBox->setFocus();  // the keys scroll it

  CreateMenu();

  // The window's outer rectangle, on the screen. Its frame is known only once
  // the window manager has put one around it: then the window is fitted once
  // more.
  PlaceOuter(*this, OnScreen(kOuterRect), QMargins());
  create();
  WhenFramed(*this,
             [this](const QMargins& frame) { PlaceOuter(*this, OnScreen(kOuterRect), frame); });
}

FileDialog* TForm1::OpenDialog1() {
  if (!openDialog1_) openDialog1_ = new FileDialog(this, "OpenDialog1", false);
  return openDialog1_;
}

FileDialog* TForm1::SaveDialog1() {
  if (!saveDialog1_) saveDialog1_ = new FileDialog(this, "SaveDialog1", true);
  return saveDialog1_;
}

// F10 selects the menu bar as Alt pressed and let go alone does, and leaves
// it again: the menu bar watches its window for the events of that Alt.
void TForm1::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_F10 || event->modifiers() != Qt::NoModifier) {
    QMainWindow::keyPressEvent(event);
    return;
  }
  for (const QEvent::Type type : {QEvent::ShortcutOverride, QEvent::KeyPress, QEvent::KeyRelease}) {
    QKeyEvent alt(type, Qt::Key_Alt, type == QEvent::KeyRelease ? Qt::NoModifier : Qt::AltModifier);
    QApplication::sendEvent(this, &alt);
  }
  event->accept();
}

void TForm1::CreateMenu() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  MainMenu1->setNativeMenuBar(false);

  const std::vector<std::string> bar = WithAccessLetters({"Soubor", "Legenda"});
  const std::vector<std::string> file =
      WithAccessLetters({"Načíst mapu", "Vygenerovat výstupní soubor", "Konec"});

  Soubor1 = MainMenu1->addMenu(QString::fromStdString(bar[0]));
  Soubor1->setObjectName(QStringLiteral("Soubor1"));
  Nastmapu1 = Soubor1->addAction(QString::fromStdString(file[0]));
  Uloitvstupnsoubor1 = Soubor1->addAction(QString::fromStdString(file[1]));
  Konec1 = Soubor1->addAction(QString::fromStdString(file[2]));
  Legenda1 = MainMenu1->addAction(QString::fromStdString(bar[1]));

  auto hook = [this](QAction* action, const char* name, void (TForm1::*handler)()) {
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this,
            [this, handler] { RunMenuCommand([this, handler] { (this->*handler)(); }); });
  };
  hook(Nastmapu1, "Nastmapu1", &TForm1::Nastmapu1Click);
  hook(Uloitvstupnsoubor1, "Uloitvstupnsoubor1", &TForm1::Uloitvstupnsoubor1Click);
  hook(Konec1, "Konec1", &TForm1::Konec1Click);
  hook(Legenda1, "Legenda1", &TForm1::Legenda1Click);
}

void TForm1::RunMenuCommand(const std::function<void()>& command) {
  // A load gives the event loop turns while it runs; nothing that reaches the
  // menu in one of them may start a second command inside the first.
  if (commandRunning_) return;
  const QScopedValueRollback<bool> running(commandRunning_, true);
  // Taken before the command: a dialog of the command's own may just have
  // closed, and the window it gives the focus back to is not active yet.
  activeBeforeCommand_ = QApplication::activeWindow();
  RunCommand(*this, command);
  progress_.reset();
}

std::optional<std::string> TForm1::AskFileName(Dialog dialog) {
  FileDialog* asked = dialog == Dialog::Open ? OpenDialog1() : SaveDialog1();
  if (!asked->Execute(answerFileDialog)) return std::nullopt;
  return QFile::encodeName(asked->FileName).toStdString();
}

// The progress window watches the command from its first turn: the time the
// user spent in its dialog does not count.
bool TForm1::Turn(const CommandProgress& progress) {
  if (!progress_) progress_.emplace(this, loadClock);
  return progress_->Turn(progress);
}

// A new picture is shown from its top-left corner, with Label1 above it.
void TForm1::PictureSized(int64_t width, int64_t height) {
  ScrollBox->SizeImage(width, height);
  ScrollBox->ScrollToTopLeft();
  ScrollBox->setAccessibleName(MapViewName(ScrollBox->MapPicture));
}

void TForm1::ShowFailure(const std::string& text) {
  progress_.reset();  // the box comes after the progress window
  QMessageBox box(QMessageBox::Critical, applicationTitle, QString::fromStdString(text),
                  QMessageBox::Ok, this);
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  answerMessageBox(box);
  Reactivate(activeBeforeCommand_);
}

void TForm1::Nastmapu1Click() {
  LoadMapCommand(*this, ScrollBox->MapPicture);
  ScrollBox->viewport()->update();  // the text drawn since the last paint
}

void TForm1::Uloitvstupnsoubor1Click() {
  OutputFileCommand(*this);
}

void TForm1::Konec1Click() {
  close();
}

void TForm1::Legenda1Click() {
  Form2->showNormal();
  Form2->raise();
  Form2->activateWindow();
}
