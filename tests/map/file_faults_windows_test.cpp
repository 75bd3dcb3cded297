// Faults of real file situations on Windows: names that lead nowhere, files
// other programs hold open, folders and devices, Czech names and pipes, with
// the system's own codes passed on unchanged.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map/map_picture.h"
#include "map/map_state.h"
#include "map/output_scan.h"
#include "picture/surface.h"
#include "tests/support/load_map.h"
#include "tests/support/synthetic_glyphs.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr std::string_view kGoodMap = "S.X\r\n:.C\r\n";  // 3 by 2

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                      static_cast<int>(utf8.size()), wide.data(),
                                                      static_cast<int>(wide.size()))));
  return wide;
}

std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(Wide(utf8));
}

std::vector<Color> Pixels(const Surface& picture) {
  std::vector<Color> pixels;
  for (int32_t y = 0; y < picture.Height(); ++y)
    for (int32_t x = 0; x < picture.Width(); ++x) pixels.push_back(picture.PixelAt(x, y));
  return pixels;
}

// A handle of another program's to the file, opened for `access` and sharing
// `sharing` with others, closed at the end.
class HeldElsewhere {
 public:
  HeldElsewhere(const std::string& name, DWORD access, DWORD sharing)
      : handle_(CreateFileW(Wide(name).c_str(), access, sharing, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << name;
  }
  ~HeldElsewhere() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

 private:
  HANDLE handle_;
};

std::string Outcome(const std::function<void()>& command) {
  try {
    command();
  } catch (const Failure& failure) {
    return std::to_string(failure.code()) + " " + failure.message();
  }
  return "";
}

class FileFaultsTest : public testing::Test {
 protected:
  // Loads the map as the load command does: "3 by 2", or the failure, and
  // whether a file was left open.
  std::string Load(const std::string& name) {
    std::string outcome = Outcome([&] { LoadMap(name, picture); });
    if (outcome.empty())
      outcome = std::to_string(mapState.MapWidth) + " by " + std::to_string(mapState.MapHeight);
    return outcome + LeftOpen();
  }
  // The output command onto `name` from the map last loaded: "empty", or the failure.
  std::string Output(const std::string& name) {
    mapState.OutputFileName = name;
    std::string outcome = Outcome(GenerateOutputFile);
    if (outcome.empty()) outcome = ReadWholeFile(name).empty() ? "empty" : "not empty";
    return outcome + LeftOpen();
  }
  static std::string LeftOpen() {
    std::string left;
    if (mapState.InputFile.mode != TextFile::Mode::Closed) left += " (map left open)";
    if (mapState.OutputFile.mode != TextFile::Mode::Closed) left += " (output left open)";
    return left;
  }

  TempDir dir;
  Surface picture{TestGlyphs()};
};

TEST_F(FileFaultsTest, LoadsFailWithTheSystemsCodes) {
  const std::string map = dir.Write("map.txt", kGoodMap);
  struct Case {
    std::string name;
    DWORD heldFor = 0, sharing = 0;  // how another program holds it, when heldFor is set
    std::string outcome;
  };
  const Case cases[] = {
      {map, 0, 0, "3 by 2"},
      {dir.PathOf("missing.txt"), 0, 0, "2 File not found"},
      {dir.PathOf("no-folder/map.txt"), 0, 0, "3 Invalid filename"},
      {map + "/map.txt", 0, 0, "3 Invalid filename"},         // a path through a file
      {dir.path(), 0, 0, "5 File access denied"},             // a folder
      {dir.PathOf("what?.txt"), 0, 0, "123 I/O error 123"},   // ERROR_INVALID_NAME
      {dir.PathOf("\xff.txt"), 0, 0, "1113 I/O error 1113"},  // no UTF-8: no name at all
      {"NUL", 0, 0, "0 by 1"},                                // the device that holds nothing
      // Another program writing it, whatever it shares: a sharing violation.
      {map, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, "32 I/O error 32"},
      {map, GENERIC_WRITE, FILE_SHARE_READ, "32 I/O error 32"},
      // Another program reading it: read too, as long as it lets others read.
      {map, GENERIC_READ, FILE_SHARE_READ, "3 by 2"},
      {map, GENERIC_READ, 0, "32 I/O error 32"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<HeldElsewhere> held;
    if (c.heldFor != 0) held = std::make_unique<HeldElsewhere>(c.name, c.heldFor, c.sharing);
    EXPECT_EQ(Load(c.name), c.outcome) << c.name << " held " << c.heldFor;
  }
}

// Names in UTF-8, as the dialog gives them, are the system's UTF-16 names:
// Czech names open, under folders of Czech names too.
TEST_F(FileFaultsTest, CzechNamesOpen) {
  ASSERT_EQ(Load(dir.Write("plain.txt", kGoodMap)), "3 by 2");
  const std::vector<Color> plain = Pixels(picture);
  std::filesystem::create_directory(FilePath(dir.PathOf("Mapy pro Žižkov")));
  const std::string map = dir.Write("Mapy pro Žižkov/Příliš žluťoučký kůň.txt", kGoodMap);
  EXPECT_EQ(Load(map), "3 by 2");
  EXPECT_EQ(Pixels(picture), plain);
  const std::string output = dir.PathOf("Mapy pro Žižkov/výstup.txt");
  EXPECT_EQ(Output(output), "empty");
  EXPECT_TRUE(std::filesystem::exists(FilePath(output)));
}

TEST_F(FileFaultsTest, OutputFilesOthersHoldFailWith32) {
  const std::string map = dir.Write("map.txt", kGoodMap);
  ASSERT_EQ(Load(map), "3 by 2");
  const std::string output = dir.Write("out.txt", "earlier");
  struct Case {
    DWORD heldFor, sharing;
    std::string outcome;
  };
  const Case cases[] = {
      {GENERIC_WRITE, FILE_SHARE_READ, "32 I/O error 32"},
      {GENERIC_READ, FILE_SHARE_READ, "32 I/O error 32"},  // others may read it, not write
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, "empty"},
  };
  for (const Case& c : cases) {
    {
      const HeldElsewhere held(output, c.heldFor, c.sharing);
      EXPECT_EQ(Output(output), c.outcome) << c.heldFor << " " << c.sharing;
    }
    dir.Write("out.txt", "earlier");
  }
  // The map the output command reads, held open for writing by another program.
  const HeldElsewhere held(map, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  EXPECT_EQ(Output(dir.PathOf("other.txt")), "32 I/O error 32");
  EXPECT_EQ(ReadWholeFile(dir.PathOf("other.txt")), "");  // created before the map's open failed
}

// A named pipe's writer: `pieces` written in turn, each after `ready` says so
// for it (a piece's number), and then, once the reader has taken them, its end
// of the pipe closed. Serves one reader.
class PipeWriter {
 public:
  PipeWriter(std::vector<std::string> pieces, std::function<void(size_t)> ready)
      : name_("\\\\.\\pipe\\trasomat-test-" + std::to_string(GetCurrentProcessId()) + "-" +
              std::to_string(++count_)),
        pipe_(CreateNamedPipeW(Wide(name_).c_str(), PIPE_ACCESS_OUTBOUND,
                               PIPE_TYPE_BYTE | PIPE_WAIT, 1, 1 << 16, 1 << 16, 0, nullptr)) {
    EXPECT_NE(pipe_, INVALID_HANDLE_VALUE);
    writer_ = std::thread([this, pieces = std::move(pieces), ready = std::move(ready)] {
      if (!ConnectNamedPipe(pipe_, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return;
      for (size_t i = 0; i < pieces.size(); ++i) {
        ready(i);
        DWORD written = 0;
        WriteFile(pipe_, pieces[i].data(), static_cast<DWORD>(pieces[i].size()), &written, nullptr);
      }
      FlushFileBuffers(pipe_);
      CloseHandle(pipe_);
    });
  }
  ~PipeWriter() { writer_.join(); }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  const std::string& name() const { return name_; }

 private:
  static inline int count_ = 0;
  std::string name_;
  HANDLE pipe_;
  std::thread writer_;
};

// A pipe is read until its writer closes it: a reader that finds it empty
// waits for the rest, giving its turns meanwhile, however long the writer takes.
TEST_F(FileFaultsTest, APipeIsReadUntilItsWriterClosesIt) {
  HANDLE waiting = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    // The second line only once the reader has taken the first and waits.
    PipeWriter writer({"S.X\r\n", ":.C\r\nXX\r\n"}, [waiting](size_t piece) {
      if (piece == 1) WaitForSingleObject(waiting, 20'000);
    });
    mapState.InputFile.turn = [waiting](const ReadProgress& progress) {
      if (progress.bytesRead >= 5) SetEvent(waiting);
    };
    EXPECT_EQ(Outcome([&] { MeasureMap(writer.name()); }), "");
    mapState.InputFile.turn = nullptr;
  }
  CloseHandle(waiting);
  EXPECT_EQ(mapState.MapWidth, 3);
  EXPECT_EQ(mapState.MapHeight, 3);
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
}

// A pipe can be read only once: the load keeps what its measuring read and
// draws that, and the output command reads it again, though the pipe has gone
// with its writer.
TEST_F(FileFaultsTest, APipesMapIsReadOnceAndDrawn) {
  ASSERT_EQ(Load(dir.Write("plain.txt", kGoodMap)), "3 by 2");
  const std::vector<Color> plain = Pixels(picture);
  {
    PipeWriter writer({std::string(kGoodMap)}, [](size_t) {});
    EXPECT_EQ(Load(writer.name()), "3 by 2");
    EXPECT_EQ(Pixels(picture), plain);
  }
  EXPECT_EQ(Output(dir.PathOf("out.txt")), "empty");
}

// A load stopped while it waits for a pipe's data ends there, the pipe closed;
// a pipe closed before any data is an empty map.
TEST_F(FileFaultsTest, APipeThatKeepsTheReaderWaitingCanBeStopped) {
  struct Stopped {};
  HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  {
    PipeWriter writer({"S.X\r\n", ":.C\r\n"}, [stopped](size_t piece) {
      if (piece == 1) WaitForSingleObject(stopped, 20'000);
    });
    int turns = 0;
    mapState.InputFile.turn = [&turns](const ReadProgress& progress) {
      if (progress.bytesRead >= 5 && ++turns == 3) throw Stopped();
    };
    EXPECT_THROW(MeasureMap(writer.name()), Stopped);
    mapState.InputFile.turn = nullptr;
    EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
    SetEvent(stopped);
  }
  CloseHandle(stopped);
  PipeWriter empty({}, [](size_t) {});
  EXPECT_EQ(Outcome([&] { MeasureMap(empty.name()); }), "");
  EXPECT_EQ(mapState.MapWidth, 0);
  EXPECT_EQ(mapState.MapHeight, 1);
}

}  // namespace
