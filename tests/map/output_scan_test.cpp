#include "map/output_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "map/map_state.h"
#include "tests/support/failure_code.h"
#include "tests/support/load_map.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_dir.h"

namespace {

// 18 bytes long, which is where the scan cases below expect the end.
constexpr char kMap[] = "S..X\r\n:XX.\r\n...C\r\n";

bool Exists(const std::string& name) {
  return std::filesystem::exists(std::filesystem::symlink_status(name));
}

// A fresh start of the program: no map chosen yet, no output file chosen.
class OutputFileTest : public testing::Test {
 protected:
  // mapState outlives each test, and a map left bound by an earlier one would hide the failure
  // with 102.
  OutputFileTest() { ForgetChosenFiles(); }

  // The load command as far as files go.
  std::string Load(const std::string& name) {
    MeasureMap(name);
    return name;
  }

  int Generate(const std::string& output) {
    mapState.OutputFileName = output;
    int code = CodeOf(GenerateOutputFile);
    EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
    EXPECT_EQ(mapState.OutputFile.mode, TextFile::Mode::Closed);
    return code;
  }

  TempDir dir;
};

TEST_F(OutputFileTest, LeavesAnEmptyFileEachRunAndTheMapAsItWas) {
  std::string map = Load(dir.Write("map.txt", kMap));
  std::string output = dir.PathOf("out.txt");
  ASSERT_EQ(Generate(output), 0);
  EXPECT_TRUE(Exists(output));
  EXPECT_EQ(ReadWholeFile(output), "");
  for (int run = 0; run < 3; ++run) {
    // Putting old content back each time shows that a run empties the file rather than leaving it.
    dir.Write("out.txt", "an earlier content");
    ASSERT_EQ(Generate(output), 0) << run;
    EXPECT_EQ(ReadWholeFile(output), "") << run;
  }
  EXPECT_EQ(ReadWholeFile(map), kMap);
  EXPECT_EQ(mapState.InputFile.name, map);
  EXPECT_EQ(mapState.OutputFile.name, output);
}

TEST_F(OutputFileTest, ScanReadsFromWhereItIsToTheEndOrTheFirstEndMark) {
  struct Case {
    std::string bytes;
    int readFirst;
    // Counted from the start of the file, so characters read before the scan are included, but the
    // end mark is not: ab, 0x1A, cd gives 2.
    off_t consumed;
  };
  std::vector<Case> cases = {
      {"", 0, 0},
      {kMap, 0, 18},
      {kMap, 5, 18},
      {"ab\x1A"
       "cd",
       0, 2},
      {"\x1A"
       "abc",
       0, 0},
      {std::string(2 * TextFile::kBufferSize + 300, '.') + "\x1A"
                                                           "X",
       0, 2 * TextFile::kBufferSize + 300},  // across the buffer's edges
  };
  for (const Case& c : cases) {
    mapState.InputFileName = dir.Write("map.txt", c.bytes);
    Bind(mapState.InputFile, mapState.InputFileName);
    OpenForReading(mapState.InputFile);
    for (int i = 0; i < c.readFirst; ++i) ReadChar(mapState.InputFile);
    ScanForOutput();
    EXPECT_EQ(mapState.InputFile.consumed, c.consumed) << c.bytes;
    EXPECT_TRUE(AtEnd(mapState.InputFile));
    Close(mapState.InputFile);
  }
}

// The output file is created before the map is opened, so its old content is lost although the run
// fails.
TEST_F(OutputFileTest, BeforeAnyMapFailsWith102EachTimeAfterCreatingTheFile) {
  std::string output = dir.Write("out.txt", "content");
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(Generate(output), 102) << run;
    EXPECT_TRUE(Exists(output));
    EXPECT_EQ(ReadWholeFile(output), "");
  }
}

TEST_F(OutputFileTest, AMapThatIsGoneFailsWithFileNotFound) {
  std::string output = dir.PathOf("out.txt");
  // A load whose open failed leaves the handle bound to that name.
  EXPECT_EQ(CodeOf([&] { Load(dir.PathOf("never-there.txt")); }), 2);
  EXPECT_EQ(Generate(output), 2);
  EXPECT_EQ(ReadWholeFile(output), "");

  std::string map = Load(dir.Write("map.txt", kMap));
  ASSERT_TRUE(std::filesystem::remove(map));
  EXPECT_EQ(Generate(output), 2);
  EXPECT_EQ(ReadWholeFile(output), "");
}

TEST_F(OutputFileTest, TheMapItselfUnderAnyNameFailsWith32AndKeepsItsBytes) {
  std::string map = Load(dir.Write("map.txt", kMap));
  std::filesystem::create_directory(dir.PathOf("sub"));
  std::filesystem::create_hard_link(map, dir.PathOf("hard-link.txt"));
  std::vector<std::string> names = {"map.txt", "./map.txt", "sub/../map.txt", "hard-link.txt"};
#ifndef _WIN32  // the C++ library of the Windows build makes no symbolic links
  std::filesystem::create_symlink(map, dir.PathOf("soft-link.txt"));
  std::filesystem::create_directory_symlink(dir.path(), dir.PathOf("folder-link"));
  names.insert(names.end(), {"soft-link.txt", "folder-link/map.txt"});
#endif
  for (const std::string& name : names) {
    EXPECT_EQ(Generate(dir.PathOf(name)), 32) << name;
    EXPECT_EQ(ReadWholeFile(map), kMap) << name;
  }
  // The map is still readable, and a real output file still works after it.
  ASSERT_EQ(Generate(dir.PathOf("out.txt")), 0);
  EXPECT_EQ(ReadWholeFile(map), kMap);
}

TEST_F(OutputFileTest, AnOutputFileThatCannotBeCreatedFailsWithTheSystemsCode) {
  std::string map = Load(dir.Write("map.txt", kMap));
  std::filesystem::create_directory(dir.PathOf("folder.txt"));
  EXPECT_EQ(Generate(dir.PathOf("folder.txt")), 5);
  EXPECT_EQ(Generate(dir.PathOf("no-folder/out.txt")), 3);
  EXPECT_FALSE(Exists(dir.PathOf("no-folder")));
  EXPECT_EQ(ReadWholeFile(map), kMap);
}

}  // namespace
