#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QScrollArea;

// The caption of every failure box, worked out from the executable's name at
// start-up.
extern QString applicationTitle;

// Who answers the file dialogs and the failure box: the user, through exec(),
// unless a test puts its own answers here. A file dialog's answer is the name
// chosen, or nothing when it was cancelled.
extern std::function<std::optional<QString>(QFileDialog&)> AnswerFileDialog;
extern std::function<void(QMessageBox&)> AnswerMessageBox;

// The main window: the menu, the label and the image that shows the map
// picture, in a scrolling area.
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

  // Shows the dialog placed on the active window's monitor, with `fileName`
  // in its name box. On a choice, `fileName` becomes the chosen full path and
  // the result is true; a cancel leaves it as it was.
  bool ExecuteFileDialog(QFileDialog& dialog, QString& fileName);

  QMenuBar* MainMenu1;
  QMenu* Soubor1;
  QAction* Nastmapu1;
  QAction* Uloitvstupnsoubor1;
  QAction* Konec1;
  QAction* Legenda1;
  QLabel* Label1;
  QWidget* Image1;  // shows MapPicture, unscaled, from its top-left corner
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QScrollArea* ScrollBox;

  // The names last chosen in each dialog; empty before the first choice.
  QString OpenDialog1FileName;
  QString SaveDialog1FileName;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenu();
  QFileDialog* CreateFileDialog(const char* name, bool forSaving);
  void ShowFailure(const std::string& message, const QPointer<QWidget>& active);
  void FollowPicture();
  void FitContent();

  QWidget* content_;  // what ScrollBox scrolls: Label1 and Image1
  bool commandRunning_ = false;
};

extern TForm1* Form1;
