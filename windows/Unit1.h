#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "windows/load_progress.h"

class QAbstractScrollArea;
class QAction;
class QFileDialog;
class QLabel;
class QMenu;
class QMenuBar;
class QMessageBox;
class QPaintEvent;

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
  // The caption of every failure box, worked out from the executable's name.
  const QString applicationTitle;
  // Who answers the file dialogs and the failure box: the user, through
  // exec(), unless a test puts its own answers here. A file dialog's answer
  // is the name chosen, or nothing when it was cancelled.
  std::function<std::optional<QString>(QFileDialog&)> answerFileDialog;
  std::function<void(QMessageBox&)> answerMessageBox;
  // What the loads are timed by.
  LoadClock loadClock = std::chrono::steady_clock::now;

  QLabel* Label1;
  // Where the image that shows MapPicture, unscaled from its top-left corner,
  // stands in the scrolled content. A side may be as long as 2^31 - 1 pixels,
  // far beyond what a widget can be, so the image is no widget: ScrollBox's
  // viewport paints the part of it that is in view.
  struct ImageBox {
    int64_t left, top, width, height;
  };
  ImageBox Image1{0, 24, 217, 225};
  QFileDialog* OpenDialog1;
  QFileDialog* SaveDialog1;
  QAbstractScrollArea* ScrollBox;  // scrolls Label1 and Image1 as one content

  // The names last chosen in each dialog; empty before the first choice.
  QString OpenDialog1FileName;
  QString SaveDialog1FileName;

  // The scrolled content reaches the right and bottom edges of Label1 and
  // Image1; the scroll bars follow it and the visible extent.
  int64_t ContentWidth() const { return contentWidth_; }
  int64_t ContentHeight() const { return contentHeight_; }
  void FitContent();
  // The point of the content at the viewport's top-left corner.
  int64_t ScrollLeft() const;
  int64_t ScrollTop() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateMenu();
  QFileDialog* CreateFileDialog(const char* name, bool forSaving);
  void ShowFailure(const std::string& message, const QPointer<QWidget>& active);
  void FollowPicture();
  void FitScrollBars();
  void FollowScroll();
  void PaintImage(const QPaintEvent& event);

  QRect labelPlace_;  // Label1 in the scrolled content
  int64_t contentWidth_ = 0;
  int64_t contentHeight_ = 0;
  // How far the content scrolls: its extent beyond the visible one.
  int64_t reachAcross_ = 0;
  int64_t reachDown_ = 0;
  void FitFrame();

  // Fitted to the frame the window manager has put around the window.
  bool frameFitted_ = false;
  bool commandRunning_ = false;
};

extern TForm1* Form1;
