#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "windows/commands.h"
#include "windows/qt/file_dialog.h"
#include "windows/qt/load_progress.h"
#include "windows/qt/picture_view.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;

// The main window: the menu and its commands, and the label and the image
// that shows the map picture, in a scrolling view. The commands themselves
// are the core's; the window is what they ask for names, give their turns and
// show their failures.
class TForm1 : public QMainWindow, public FrontEnd {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  void Nastmapu1Click();
  void Uloitvstupnsoubor1Click();
  void Konec1Click();
  void Legenda1Click();

  // Runs a menu command through the core's RunCommand, which shows what
  // fails. While a command runs, no other starts.
  void RunMenuCommand(const std::function<void()>& command);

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
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateMenu();

  std::optional<std::string> AskFileName(Dialog dialog) override;
  bool Turn(const CommandProgress& progress) override;
  void PictureSized(int64_t width, int64_t height) override;
  void ShowFailure(const std::string& text) override;

  FileDialog* openDialog1_ = nullptr;
  FileDialog* saveDialog1_ = nullptr;
  bool commandRunning_ = false;
  // The window that was active when the command started, which gets the
  // focus back after a box.
  QPointer<QWidget> activeBeforeCommand_;
  // The running command's progress window, from its first turn.
  std::optional<LoadProgress> progress_;
};

extern TForm1* Form1;
