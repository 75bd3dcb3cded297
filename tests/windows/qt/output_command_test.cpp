// The output command as the menu runs it, with the file dialogs and the
// failure box answered by the test.
#include <sys/stat.h>

#include <QFileDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "map/map_state.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"

namespace {

constexpr char kMap[] = "S.X\r\n:.C\r\n";
constexpr std::nullopt_t kCancel = std::nullopt;

std::vector<std::string> FilesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  return names;
}

bool Exists(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0;
}

class OutputCommandTest : public WindowTest {
 protected:
  OutputCommandTest() {
    onDialog = [this](QFileDialog& dialog) { shown.push_back(dialog.objectName()); };
  }

  // Chooses "Vygenerovat výstupní soubor" and answers the save dialog.
  void Generate(std::optional<QString> answer) {
    answers.push_back(std::move(answer));
    form1.Uloitvstupnsoubor1->trigger();
  }
  void Generate(const std::string& output) { Generate(QString::fromStdString(output)); }

  // The texts of the failure boxes shown since the last call.
  std::vector<QString> Failures() {
    std::vector<QString> texts;
    for (const ShownBox& box : boxes) {
      EXPECT_EQ(box.caption, form1.applicationTitle);
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      texts.push_back(box.text);
    }
    boxes.clear();
    return texts;
  }

  std::vector<QString> shown;  // the file dialogs in the order they were shown
  TempDir dir;
};

using Texts = std::vector<QString>;

TEST_F(OutputCommandTest, EmptiesTheChosenFileThroughTheSaveDialog) {
  std::string map = dir.Write("map.txt", kMap);
  std::string output = dir.Write("out.txt", "earlier output");
  Load(map);
  Generate(output);
  EXPECT_EQ(Failures(), Texts{});
  EXPECT_EQ(shown, (std::vector<QString>{"OpenDialog1", "SaveDialog1"}));
  EXPECT_EQ(mapState.OutputFileName, output);
  EXPECT_EQ(form1.SaveDialog1()->FileName, QString::fromStdString(output));
  EXPECT_EQ(ReadWholeFile(output), "");
  EXPECT_EQ(ReadWholeFile(map), kMap);
}

TEST_F(OutputCommandTest, CancelOrAnEmptyNameCreatesAndEmptiesNothing) {
  std::string map = dir.Write("map.txt", kMap);
  Load(map);
  Generate(kCancel);
  Generate(QString());
  EXPECT_EQ(mapState.OutputFile.bound, false);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"map.txt"});

  std::string output = dir.PathOf("out.txt");
  Generate(output);
  dir.Write("out.txt", "written since");
  Generate(kCancel);
  EXPECT_EQ(ReadWholeFile(output), "written since");
  EXPECT_EQ(mapState.OutputFileName, output);
  EXPECT_EQ(form1.SaveDialog1()->FileName, QString::fromStdString(output));
  EXPECT_EQ(Failures(), Texts{});
}

TEST_F(OutputCommandTest, FailuresAreShownInTheBoxAndTheProgramGoesOn) {
  std::string output = dir.Write("out.txt", "earlier output");
  Generate(output);
  Generate(output);
  EXPECT_EQ(Failures(), (Texts{"I/O error 102.", "I/O error 102."}));
  EXPECT_TRUE(Exists(output));
  EXPECT_EQ(ReadWholeFile(output), "");

  std::string map = dir.Write("map.txt", kMap);
  Load(map);
  Generate(map);
  EXPECT_EQ(Failures(), Texts{"I/O error 32."});
  EXPECT_EQ(ReadWholeFile(map), kMap);

  ASSERT_EQ(::mkdir(dir.PathOf("folder").c_str(), 0777), 0);
  Generate(dir.PathOf("folder"));
  EXPECT_EQ(Failures(), Texts{"File access denied."});

  std::remove(map.c_str());
  Generate(output);
  EXPECT_EQ(Failures(), Texts{"File not found."});
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_EQ(mapState.OutputFile.mode, TextFile::Mode::Closed);
}

}  // namespace
