// The output command as the menu runs it, with the file dialogs and the
// failure box answered by the test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "map/map_state.h"
#include "tests/support/program_start.h"
#include "tests/support/temp_dir.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

// Found by the test framework next to QString, so that texts print as text.
void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr char kMap[] = "S.X\r\n:.C\r\n";

// lstat does not follow links, so a link counts as existing even when its target is missing.
bool Exists(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0;
}

// What the user does in a file dialog: chooses a name, or cancels.
struct Answer {
  bool cancelled;
  QString name;
};
constexpr bool kCancel = true;

struct Box {
  QString text;
  QString caption;
  QMessageBox::Icon icon;
};

class OutputCommandTest : public testing::Test {
 protected:
  OutputCommandTest() {
    ForgetChosenFiles();
    Form1 = &form1;
    Form2 = &form2;
    AnswerFileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
      shown.push_back(dialog.objectName());
      EXPECT_FALSE(answers.empty()) << "a dialog nobody answers";
      if (answers.empty()) return std::nullopt;
      const Answer answer = answers.front();
      answers.pop_front();
      if (answer.cancelled) return std::nullopt;
      return answer.name;
    };
    AnswerMessageBox = [this](QMessageBox& box) {
      boxes.push_back({box.text(), box.windowTitle(), box.icon()});
    };
  }
  ~OutputCommandTest() override {
    Form1 = nullptr;
    Form2 = nullptr;
    ForgetChosenFiles();
  }

  void Load(const std::string& map) {
    answers.push_back({false, QString::fromStdString(map)});
    form1.Nastmapu1->trigger();
  }
  // Chooses "Vygenerovat výstupní soubor" and answers the save dialog.
  void Generate(Answer answer) {
    answers.push_back(answer);
    form1.Uloitvstupnsoubor1->trigger();
  }
  void Generate(const std::string& output) { Generate({false, QString::fromStdString(output)}); }

  // The texts of the failure boxes shown since the last call.
  std::vector<QString> Failures() {
    std::vector<QString> texts;
    for (const Box& box : boxes) {
      EXPECT_EQ(box.caption, applicationTitle);
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      texts.push_back(box.text);
    }
    boxes.clear();
    return texts;
  }

  TForm1 form1;
  TForm2 form2;
  std::deque<Answer> answers;
  std::vector<QString> shown;
  std::vector<Box> boxes;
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
  EXPECT_EQ(form1.SaveDialog1FileName, QString::fromStdString(output));
  EXPECT_EQ(ReadWholeFile(output), "");
  EXPECT_EQ(ReadWholeFile(map), kMap);
}

TEST_F(OutputCommandTest, CancelOrAnEmptyNameCreatesAndEmptiesNothing) {
  std::string map = dir.Write("map.txt", kMap);
  Load(map);
  Generate(Answer{kCancel, {}});
  Generate(Answer{false, QString()});
  EXPECT_EQ(mapState.OutputFile.bound, false);

  std::string output = dir.PathOf("out.txt");
  Generate(output);
  dir.Write("out.txt", "written since");
  Generate(Answer{kCancel, {}});
  EXPECT_EQ(ReadWholeFile(output), "written since");
  EXPECT_EQ(mapState.OutputFileName, output);
  EXPECT_EQ(form1.SaveDialog1FileName, QString::fromStdString(output));
  EXPECT_EQ(Failures(), Texts{});
}

TEST_F(OutputCommandTest, FailuresAreShownInTheBoxAndTheProgramGoesOn) {
  std::string output = dir.Write("out.txt", "earlier output");
  Generate(output);
  // The repeat shows that a failed run does not block the next one.
  Generate(output);
  EXPECT_EQ(Failures(), (Texts{"I/O error 102.", "I/O error 102."}));
  EXPECT_TRUE(Exists(output));
  // The file has been emptied although the command failed.
  EXPECT_EQ(ReadWholeFile(output), "");

  std::string map = dir.Write("map.txt", kMap);
  Load(map);
  // The loaded map chosen as its own output is refused with its content intact.
  Generate(map);
  EXPECT_EQ(Failures(), Texts{"I/O error 32."});
  EXPECT_EQ(ReadWholeFile(map), kMap);

  ASSERT_EQ(::mkdir(dir.PathOf("folder").c_str(), 0777), 0);
  Generate(dir.PathOf("folder"));
  EXPECT_EQ(Failures(), Texts{"File access denied."});

  // The map was loaded already, but the command needs its file again and fails without it, leaving
  // both files closed.
  std::remove(map.c_str());
  Generate(output);
  EXPECT_EQ(Failures(), Texts{"File not found."});
  EXPECT_EQ(mapState.InputFile.mode, TextFile::Mode::Closed);
  EXPECT_EQ(mapState.OutputFile.mode, TextFile::Mode::Closed);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applicationTitle = QStringLiteral("Output_command_test");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
