#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "windows/qt/file_dialog.h"
#include "windows/qt/load_progress.h"
#include "windows/qt/picture_view.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;

// The main window: the menu and its commands, and the label and the image
// that shows the map picture, in a scrolling view.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  void Nastmapu1Click();
  void Uloitvstupnsoubor1Click();
  void Konec1Click();
  void Legenda1Click();

  // Runs a command. A failure that leaves it is shown in a box and goes no
  // further: the program goes on with what the command did before it failed.
  // A load the user stopped ends the same way without a box. While a command
  // runs, no other starts.
  void RunCommand(const std::function<void()>& command);

  // The caption of every failure box, worked out from the executable's name.
  const QString applicationTitle;
  // Who answers the file dialogs and the failure box: the user, through
  // exec(), unless a test puts its own answers here.
  FileDialogAnswer answerFileDialog = AnswerByUser;
  std::function<void(QMessageBox&)> answerMessageBox;
  // What the loads are timed by.
  LoadClock loadClock = std::chrono::steady_clock::now;

  QMenuBar* MainMenu1;
  QMenu* Soubor1;
  QAction* Nastmapu1;
  QAction* Uloitvstupnsoubor1;
  QAction* Konec1;
  QAction* Legenda1;
  QLabel* Label1;
  PictureView* ScrollBox;  // scrolls Label1 and Image1 as one content
  // The file dialogs, made when first asked for: making one costs more than
  // the rest of the start-up (its many icons), and many runs open no file.
  FileDialog* OpenDialog1();
  FileDialog* SaveDialog1();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateMenu();
  void ShowFailure(const std::string& message, const QPointer<QWidget>& active);
  void SizeImage1();
  void FitFrame();

  // Fitted to the frame the window manager has put around the window.
  FileDialog* openDialog1_ = nullptr;
  FileDialog* saveDialog1_ = nullptr;
  bool frameFitted_ = false;
  bool commandRunning_ = false;
};

extern TForm1* Form1;
