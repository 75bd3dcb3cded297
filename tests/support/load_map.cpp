#include "tests/support/load_map.h"

#include <utility>

#include "map/map_picture.h"
#include "map/map_state.h"

std::optional<std::string> TestFrontEnd::AskFileName(Dialog dialog) {
  dialogs.push_back(dialog);
  if (names.empty()) return std::nullopt;
  std::optional<std::string> name = std::move(names.front());
  names.pop_front();
  return name;
}

bool TestFrontEnd::Turn(const CommandProgress& progress) {
  return !onTurn || onTurn(progress);
}

void TestFrontEnd::PictureSized(int64_t width, int64_t height) {
  imageWidth = width;
  imageHeight = height;
}

void TestFrontEnd::ShowFailure(const std::string& text) {
  failures.push_back(text);
}

void LoadMap(const std::string& name, Drawing& picture, const Turn& turn) {
  TestFrontEnd front;
  front.names.push_back(name);
  if (turn)
    front.onTurn = [&turn](const CommandProgress& progress) {
      turn({progress.bytesRead, progress.size});
      return true;
    };
  LoadMapCommand(front, picture);
}

void MeasureMap(const std::string& name) {
  ResetMapState();
  mapState.InputFileName = name;
  ScanMapFile();
}

void DrawMap(Drawing& picture, const Turn& turn) {
  DrawGrid(picture, turn);
  DrawMapText(picture, turn);
}
