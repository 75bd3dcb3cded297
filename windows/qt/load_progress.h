#pragma once

#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <vector>

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;
struct ReadProgress;
struct TextFile;

// Thrown out of a load that the user stops. The command ends as a failure
// ends it, with its files closed and its picture as far as it was drawn, but
// no box is shown.
class LoadCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "Načítání zrušeno"; }
};

// What a load is timed by: the system's steady clock, or a test's own.
using LoadClock = std::function<std::chrono::steady_clock::time_point()>;

// Watches a load for as long as it lives. Once the load has run for half a
// second, a progress window, modal to the whole program (its other windows are
// disabled while it shows), shows how much of the map file has been read, and
// the load gives the event loop a turn every few milliseconds from its reads,
// so that the windows repaint. "Zrušit", Escape, closing the progress window
// or closing `owner` stop the load with LoadCancelled at its next turn. The
// output command's reading of the map file is watched the same way.
class LoadProgress {
 public:
  explicit LoadProgress(QWidget* owner, LoadClock clock = std::chrono::steady_clock::now);
  ~LoadProgress();
  LoadProgress(const LoadProgress&) = delete;
  LoadProgress& operator=(const LoadProgress&) = delete;

  // The measuring is done; from now on the map file is read to be drawn.
  void StartDrawing();
  // The job is the output command's, which reads the map file through once
  // more: the window is named for it. Before the first turn.
  void StartOutput();

  // For the map file's reads: a turn, with how far the reading has got.
  void BeforeRead(const ReadProgress& read);
  // For the drawing's long loops: a turn, the reading where it was.
  void Turn();

 private:
  void ShowWindow();
  void ShowRead();

  QWidget* owner_;
  LoadClock clock_;
  bool ownerShown_;  // closing it during the load stops the load
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastTurn_;
  bool drawing_ = false;
  bool output_ = false;
  int64_t bytesRead_ = 0;
  int64_t size_ = -1;
  bool cancelled_ = false;
  QDialog* window_ = nullptr;
  QLabel* text_ = nullptr;
  QProgressBar* bar_ = nullptr;
  std::vector<QPointer<QWidget>> disabled_;  // while the window shows
};

// Hands the file's reads to the progress for as long as it lives: they give
// the job its turns.
class ReadsWatched {
 public:
  ReadsWatched(TextFile& file, LoadProgress& progress);
  ~ReadsWatched();
  ReadsWatched(const ReadsWatched&) = delete;
  ReadsWatched& operator=(const ReadsWatched&) = delete;

 private:
  TextFile& file_;
};
