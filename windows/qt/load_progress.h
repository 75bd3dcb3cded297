#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <vector>

#include "windows/commands.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

// What a load is timed by: the system's steady clock, or a test's own.
using LoadClock = std::function<std::chrono::steady_clock::time_point()>;

// Watches a long command (a load, or the output command's reading of the map
// file) for as long as it lives, from its turns. Once the command has run for
// half a second, a progress window, modal to the whole program (its other
// windows are disabled while it shows), shows how much of the map file has
// been read, and every few milliseconds a turn gives the event loop its turn,
// so that the windows repaint. "Zrušit", Escape, closing the progress window
// or closing `owner` stop the command at its next turn.
class LoadProgress {
 public:
  explicit LoadProgress(QWidget* owner, LoadClock clock = std::chrono::steady_clock::now);
  ~LoadProgress();
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // A turn of the command, with how far it has got; false once the user has
  // stopped it. The output command's window is named for it.
  bool Turn(const CommandProgress& progress);

 private:
  void ShowWindow();
  void ShowRead();

  QWidget* owner_;
  LoadClock clock_;
  bool ownerShown_;  // closing it during the load stops the load
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastTurn_;
  CommandProgress progress_{CommandPhase::Measuring, 0, -1};
  bool cancelled_ = false;
  QDialog* window_ = nullptr;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::vector<QPointer<QWidget>> disabled_;  // while the window shows
};
