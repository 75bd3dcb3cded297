#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "map/text_file.h"
#include "windows/commands.h"

class Drawing;

// The front end of tests that run the core's commands: the dialogs take the
// names queued in `names` in turn (none left, or nullopt: the user cancels),
// every turn goes to `onTurn` when it is set (what it throws ends the command,
// false stops it), Image1's size is kept and the failures shown are collected.
struct TestFrontEnd : FrontEnd {
  std::optional<std::string> AskFileName(Dialog dialog) override;
  bool Turn(const CommandProgress& progress) override;
  void PictureSized(int64_t width, int64_t height) override;
  void ShowFailure(const std::string& text) override;

  std::deque<std::optional<std::string>> names;
  std::vector<Dialog> dialogs;  // those asked, in order
  std::function<bool(const CommandProgress&)> onTurn;
  int64_t imageWidth = -1, imageHeight = -1;  // -1 before the first PictureSized
  std::vector<std::string> failures;
};

// The load command with `name` chosen, drawing on `picture`, its turns given
// to `turn` when set. Its failures are thrown, not shown.
void LoadMap(const std::string& name, Drawing& picture, const Turn& turn = {});

// The load command's two halves, for tests that act between them: measuring
// the named map (ResetMapState, then ScanMapFile) and drawing it (DrawGrid,
// then DrawMapText).
void MeasureMap(const std::string& name);
void DrawMap(Drawing& picture, const Turn& turn = {});
