// The load and output commands as every front end runs them: what they ask
// for, the turns they give, when Image1 takes the picture's size, and what
// their failures show.
#include "windows/commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "map/map_state.h"
#include "picture/surface.h"
#include "tests/support/load_map.h"
#include "tests/support/program_start.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr char kSmallMap[] = "S.X\r\n:.C\r\n";  // 60 x 40 pixels

// A map of `lines` lines of "XS..:..C", long enough to give turns.
std::string LongMap(int lines) {
  std::string map;
  for (int i = 0; i < lines; ++i) map += "XS..:..C\r\n";
  return map;
}

bool Exists(const std::string& name) {
  return std::filesystem::exists(name);
}

// Notes whether the text had begun when Image1 took the picture's size.
struct WatchedFrontEnd : TestFrontEnd {
  void PictureSized(int64_t width, int64_t height) override {
    TestFrontEnd::PictureSized(width, height);
    textBegunWhenSized = mapState.CursorRow != 1 || mapState.CursorColumn != 0;
  }
  bool textBegunWhenSized = true;
};

TEST(LoadMapCommandTest, MeasuresThenDrawsAndSizesImage1BeforeTheText) {
  StartAfresh();
  TempDir dir;
  Surface picture{TestGlyphs()};
  WatchedFrontEnd front;
  front.names.push_back(dir.Write("map.txt", LongMap(20000)));
  std::vector<CommandPhase> phases;
  front.onTurn = [&](const CommandProgress& progress) {
    if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
    return true;
  };
  RunCommand(front, [&] { LoadMapCommand(front, picture); });

  EXPECT_EQ(front.dialogs, std::vector{FrontEnd::Dialog::Open});
  EXPECT_EQ(phases, (std::vector{CommandPhase::Measuring, CommandPhase::Drawing}));
  EXPECT_FALSE(front.textBegunWhenSized);
  EXPECT_EQ(front.imageWidth, 8 * 20);
  EXPECT_EQ(front.imageHeight, 20000 * 20);
  EXPECT_TRUE(front.failures.empty());
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_FALSE(mapState.InputFile.turn) << "the command's turns outlive it";
}

// How a command ends, as the front end sees it.
struct Ending {
  std::string failure;  // the text shown, empty for none
  int64_t imageWidth, imageHeight;
  int32_t mapWidth, mapHeight;
};

struct CommandCase {
  const char* what;
  std::function<void(const TempDir& dir, TestFrontEnd& front, Surface& picture)> run;
  Ending ending;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.what; }
};

const CommandCase kCases[] = {
    {"a map loads",
     [](const TempDir& dir, TestFrontEnd& front, Surface& picture) {
       front.names.push_back(dir.Write("map.txt", kSmallMap));
       LoadMapCommand(front, picture);
     },
     {"", 60, 40, 3, 2}},
    {"the open dialog cancelled: nothing but the reset",
     [](const TempDir&, TestFrontEnd& front, Surface& picture) {
       front.names.push_back(std::nullopt);
       LoadMapCommand(front, picture);
     },
     {"", -1, -1, 0, 1}},
    {"an empty name ends the command",
     [](const TempDir&, TestFrontEnd& front, Surface& picture) {
       front.names.push_back("");
       LoadMapCommand(front, picture);
     },
     {"", -1, -1, 0, 1}},
    {"a missing map fails before the picture",
     [](const TempDir& dir, TestFrontEnd& front, Surface& picture) {
       front.names.push_back(dir.PathOf("missing.txt"));
       LoadMapCommand(front, picture);
     },
     {"File not found.", -1, -1, 0, 1}},
    {"a map too wide for a picture leaves Image1 without one",
     [](const TempDir& dir, TestFrontEnd& front, Surface& picture) {
       front.names.push_back(dir.WriteSparse("huge.txt", "", int64_t{INT32_MAX / 20 + 1}));
       LoadMapCommand(front, picture);
     },
     {"Out of system resources.", 0, 0, INT32_MAX / 20 + 1, 1}},
    {"stopped while drawing: no box, Image1 sized again",
     [](const TempDir& dir, TestFrontEnd& front, Surface& picture) {
       front.names.push_back(dir.Write("map.txt", LongMap(20000)));
       front.onTurn = [](const CommandProgress& p) { return p.phase != CommandPhase::Drawing; };
       LoadMapCommand(front, picture);
     },
     {"", 160, 20000 * 20, 8, 20000}},
    {"the output command before any map",
     [](const TempDir& dir, TestFrontEnd& front, Surface&) {
       front.names.push_back(dir.PathOf("out.txt"));
       OutputFileCommand(front);
       EXPECT_TRUE(Exists(dir.PathOf("out.txt")));
     },
     {"I/O error 102.", -1, -1, 0, 0}},
    {"the save dialog cancelled creates nothing",
     [](const TempDir& dir, TestFrontEnd& front, Surface&) {
       front.names.push_back(std::nullopt);
       OutputFileCommand(front);
       EXPECT_FALSE(Exists(dir.PathOf("out.txt")));
       EXPECT_EQ(front.dialogs, std::vector{FrontEnd::Dialog::Save});
     },
     {"", -1, -1, 0, 0}},
};

class CommandTest : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandTest, EndsAsTheFrontEndSeesIt) {
  StartAfresh();
  TempDir dir;
  Surface picture{TestGlyphs()};
  TestFrontEnd front;
  RunCommand(front, [&] { GetParam().run(dir, front, picture); });
  const Ending& ending = GetParam().ending;
  EXPECT_EQ(front.failures,
            ending.failure.empty() ? std::vector<std::string>{} : std::vector{ending.failure});
  EXPECT_EQ(front.imageWidth, ending.imageWidth);
  EXPECT_EQ(front.imageHeight, ending.imageHeight);
  EXPECT_EQ(mapState.MapWidth, ending.mapWidth);
  EXPECT_EQ(mapState.MapHeight, ending.mapHeight);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_EQ(mapState.OutputFile.mode, TextFile::Mode::Closed);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandTest, testing::ValuesIn(kCases));

}  // namespace
