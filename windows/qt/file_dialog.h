#pragma once

#include <QFileDialog>
#include <QString>

#include <functional>
#include <optional>

// Who answers a file dialog: the name chosen, or nothing when it was
// cancelled.
using FileDialogAnswer = std::function<std::optional<QString>(QFileDialog&)>;

// The user's answer, through exec(): the first file selected on a choice.
std::optional<QString> AnswerByUser(QFileDialog& dialog);

// One of the main window's file dialogs, Qt's own, for opening or for saving:
// it takes any name, whether the file or its folder exists or not, overwrites
// without a question and keeps the name last chosen in it.
class FileDialog : public QFileDialog {
  Q_OBJECT

 public:
  FileDialog(QWidget* owner, const char* name, bool forSaving);

  // Shows the dialog placed on the active window's monitor, with FileName in
  // its name box, and lets `answer` answer it. On a choice, FileName becomes
  // the chosen full path and the result is true; a cancel leaves it as it was.
  bool Execute(const FileDialogAnswer& answer);

  QString FileName;  // the name last chosen; empty before the first choice
};
