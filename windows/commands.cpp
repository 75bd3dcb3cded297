#include "windows/commands.h"

#include <new>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "map/output_scan.h"
#include "picture/drawing.h"
#include "system/failure.h"
#include "windows/window_text.h"

namespace {

// For as long as it lives, the turns of the map file's reads, and those of
// the drawing it is handed to, go to the front end in the phase `phase`
// holds; a "stop" from the front end ends the command.
class TurnsGiven {
 public:
  TurnsGiven(FrontEnd& front, const CommandPhase& phase)
      : turn([&front, &phase](const ReadProgress& read) {
          if (!front.Turn({phase, read.bytesRead, read.size})) throw CommandStopped();
        }) {
    mapState.InputFile.turn = turn;
  }
  ~TurnsGiven() { mapState.InputFile.turn = nullptr; }
  TurnsGiven(const TurnsGiven&) = delete;
  TurnsGiven& operator=(const TurnsGiven&) = delete;

  const Turn turn;
};

}  // namespace

void LoadMapCommand(FrontEnd& front, Drawing& picture) {
  MapState& m = mapState;
  ResetMapState();
  const std::optional<std::string> name = front.AskFileName(FrontEnd::Dialog::Open);
  if (!name) return;
  m.InputFileName = *name;
  if (m.InputFileName.empty()) return;
  CommandPhase phase = CommandPhase::Measuring;
  const TurnsGiven turns(front, phase);
  ScanMapFile();
  phase = CommandPhase::Drawing;
  // Image1 takes the picture's size as soon as DrawGrid has given the picture
  // one, so that the scroll extent and what is painted while the text is
  // drawn are the new map's; a picture that could not be made takes none.
  try {
    DrawGrid(picture, turns.turn);
    front.PictureSized(picture.Width(), picture.Height());
    DrawMapText(picture, turns.turn);
  } catch (...) {
    front.PictureSized(picture.Width(), picture.Height());
    throw;
  }
}

void OutputFileCommand(FrontEnd& front) {
  MapState& m = mapState;
  const std::optional<std::string> name = front.AskFileName(FrontEnd::Dialog::Save);
  if (!name) return;
  m.OutputFileName = *name;
  if (m.OutputFileName.empty()) return;
  // Reading the map file through can take long (a huge map, a device): it
  // gives turns as a load does.
  const CommandPhase phase = CommandPhase::Output;
  const TurnsGiven turns(front, phase);
  GenerateOutputFile();
}

void RunCommand(FrontEnd& front, const std::function<void()>& command) {
  try {
    command();
  } catch (const CommandStopped&) {
    // Stopped by the user, who needs no box to be told so.
  } catch (const Failure& failure) {
    front.ShowFailure(FailureText(failure.message()));
  } catch (const std::bad_alloc&) {
    front.ShowFailure(FailureText("Out of memory"));
  } catch (const std::exception& failure) {
    front.ShowFailure(FailureText(failure.what()));
  }
}
