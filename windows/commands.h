#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class Drawing;

// What a long command is doing when it gives a turn.
enum class CommandPhase { Measuring, Drawing, Output };

// How far a long command has got: its phase, and the bytes of the map file
// read in it so far, of how many (-1 when the system does not know).
struct CommandProgress {
  CommandPhase phase;
  int64_t bytesRead;
  int64_t size;
};

// What the commands need of the windows that run them, whatever draws those.
class FrontEnd {
 public:
  enum class Dialog { Open, Save };

  virtual ~FrontEnd() = default;

  // The name chosen in the open or the save dialog, which starts with the
  // name last chosen in it; nothing when the user cancels.
  virtual std::optional<std::string> AskFileName(Dialog dialog) = 0;
  // A turn of a long command, every few milliseconds of its reading and
  // drawing: the windows can show how far it has got. False stops it.
  virtual bool Turn(const CommandProgress& progress) = 0;
  // Image1 takes the picture's size (0 by 0 when there is no picture) and
  // shows it from its top-left corner: once DrawGrid has made it, and again
  // when the drawing fails.
  virtual void PictureSized(int64_t width, int64_t height) = 0;
  // Shows a failure's text in a box, over the windows, until the user closes it.
  virtual void ShowFailure(const std::string& text) = 0;
};

// Thrown out of a command the user stops from its turn. The command ends as a
// failure ends it, with its files closed and its picture as far as it was
// drawn, but no box is shown.
class CommandStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// The load command: asks for a map file, measures it, draws its grid on
// `picture`, which Image1 shows, and then its text.
void LoadMapCommand(FrontEnd& front, Drawing& picture);

// The output command: asks for an output file's name, creates or empties
// that file and reads the map file last chosen through once more.
void OutputFileCommand(FrontEnd& front);

// Runs a menu command. A failure that leaves it is shown through the front
// end, and goes no further: the program goes on with what the command did
// before it failed. A command the user stopped ends the same way without a box.
void RunCommand(FrontEnd& front, const std::function<void()>& command);
