// The file dialogs shown and worked from the keyboard, offscreen: what the
// name box shows each time a dialog opens.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"

namespace {

constexpr int kWaitMs = 5000;

// One visit to a dialog: what its name box shows as it opens, then what the
// user does.
struct Visit {
  QString box;    // expected in the name box
  QString typed;  // typed over the name box's whole text; kClickFile clicks a file instead
  Qt::Key key;    // pressed last: Qt::Key_Return or Qt::Key_Escape
};
const QString kClickFile = QStringLiteral("<click the first file in the list>");

// The dialogs run for real, through exec(), with each visit worked from a
// timer inside the dialog's own event loop.
class FileDialogTest : public WindowTest {
 protected:
  FileDialogTest() {
    form1.answerFileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
      QTimer::singleShot(0, &dialog, [this, &dialog] { Work(dialog); });
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.selectedFiles().value(0);
    };
  }

  void Work(QFileDialog& dialog) {
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (visits.empty() || !box) {
      ADD_FAILURE() << (box ? "a dialog nobody answers" : "no name box");
      dialog.reject();
      return;
    }
    const Visit visit = visits.front();
    visits.pop_front();
    // The window system makes the dialog active, and so gives the name box the
    // keys, in a later turn of the dialog's loop. Until then the dialog does
    // not take what the box gets as typed there: the folders on the way of a
    // full path typed would stay selected, and Return would go into the first.
    if (!QTest::qWaitFor([box] { return box->hasFocus(); }, kWaitMs)) {
      ADD_FAILURE() << "the name box never took the keys";
      dialog.reject();
      return;
    }
    EXPECT_EQ(box->text(), visit.box) << dialog.objectName().toStdString();
    // The list selects the kept name's file, where it exists, and no other.
    auto* files = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    for (const QModelIndex& selected : files->selectionModel()->selectedRows()) {
      if (selected.parent() != files->rootIndex()) continue;  // not in the list
      EXPECT_EQ(selected.data().toString(), visit.box) << dialog.objectName().toStdString();
    }
    if (visit.typed == kClickFile) {
      ClickFirstFile(dialog);
    } else {
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(box, visit.typed);
    }
    // While the completion list shows, the window system gives it the keys.
    QWidget* list = box->completer() ? box->completer()->popup() : nullptr;
    QTest::keyClick(list && list->isVisible() ? list : box, visit.key);
    if (dialog.isVisible()) {
      ADD_FAILURE() << "the dialog stayed open";
      dialog.reject();
    }
  }

  // Selects the first file of the list as a click does; the list fills in the
  // background.
  static void ClickFirstFile(QFileDialog& dialog) {
    auto* files = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(files, nullptr);
    QAbstractItemModel* model = files->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(files->rootIndex()) > 0; }, kWaitMs));
    files->setCurrentIndex(model->index(0, 0, files->rootIndex()));
  }

  std::deque<Visit> visits;
  TempDir dir;
};

// What the user typed and cancelled is gone at the next opening; what was
// chosen is shown until the next choice, through every cancel.
TEST_F(FileDialogTest, NameBoxShowsExactlyTheNameKeptAfterEveryCancel) {
  const std::string map = dir.Write("map.txt", "S.X\r\n:.C\r\n");
  const QString folder = QString::fromStdString(dir.path());
  const QString chosen = QString::fromStdString(dir.PathOf("chosen.txt"));
  const QString name = QFileInfo(chosen).fileName();
  struct Dialog {
    QFileDialog* dialog;
    QAction* command;
    const QString& kept;
  };
  for (const Dialog& d :
       {Dialog{form1.OpenDialog1(), form1.Nastmapu1, form1.OpenDialog1()->FileName},
        Dialog{form1.SaveDialog1(), form1.Uloitvstupnsoubor1, form1.SaveDialog1()->FileName}}) {
    SCOPED_TRACE(d.dialog->objectName().toStdString());
    d.dialog->setDirectory(folder);  // as if the user had gone there
    visits = {
        {"", "foo", Qt::Key_Escape},        {"", kClickFile, Qt::Key_Escape},
        {"", chosen, Qt::Key_Return},       {name, "bar", Qt::Key_Escape},
        {name, kClickFile, Qt::Key_Escape}, {name, "", Qt::Key_Escape},
    };
    while (!visits.empty()) {
      const bool choosing = visits.front().key == Qt::Key_Return;
      d.command->trigger();
      EXPECT_EQ(d.kept, choosing ? chosen : d.kept);
    }
    EXPECT_EQ(d.kept, chosen);
  }
}

// Qt's file dialog would keep its history, last folder and view mode in Qt's
// own settings file under the user's configuration folder, this process's own
// empty one: a file planted there is neither read nor changed, and nothing
// else is put there.
TEST_F(FileDialogTest, KeepsNoSettings) {
  const std::filesystem::path config = qEnvironmentVariable("XDG_CONFIG_HOME").toStdString();
  ASSERT_FALSE(config.empty());
  form1.OpenDialog1();  // made before the file is planted
  form1.SaveDialog1();
  const std::filesystem::path planted = config / "QtProject.conf";
  const std::string settings =
      "[FileDialog]\n"
      "history=file:///planted/history\n"
      "lastVisited=file:///planted/last\n"
      "shortcuts=file:///planted/shortcut\n"
      "sidebarWidth=333\n"
      "viewMode=List\n";
  std::filesystem::create_directories(config);
  { std::ofstream(planted, std::ios::binary) << settings; }

  {
    // Made with the file there; form1's dialogs were made before it.
    TForm1 other;
    for (auto [dialog, unplanted] : {std::pair{other.OpenDialog1(), form1.OpenDialog1()},
                                     std::pair{other.SaveDialog1(), form1.SaveDialog1()}}) {
      SCOPED_TRACE(dialog->objectName().toStdString());
      EXPECT_EQ(dialog->viewMode(), unplanted->viewMode());
      EXPECT_EQ(dialog->history(), unplanted->history());
      EXPECT_EQ(dialog->sidebarUrls(), unplanted->sidebarUrls());
      EXPECT_EQ(dialog->directory(), QDir::current());
      visits = {{"", "", Qt::Key_Escape}};
      dialog->Execute(form1.answerFileDialog);
    }
  }

  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(config))
    found.push_back(entry.path());
  EXPECT_EQ(found, std::vector{planted});
  EXPECT_EQ(ReadWholeFile(planted.string()), settings);
  std::filesystem::remove(planted);
}

}  // namespace
