#include "windows/qt/file_dialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QSettings>

#include "windows/qt/window_frame.h"

namespace {

// Qt's file dialog keeps its history, last folder, view mode and layout in
// Qt's own settings file, QtProject.conf under the user's configuration
// folder (and reads one under the system's): read as each dialog is made,
// written as it goes. The program keeps no settings: those files are looked
// for where none can be, below /dev/null, which is no folder, so none is ever
// found or made, and the user's other Qt programs keep theirs untouched.
void KeepNoSettings() {
  for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
      QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
  }
}

// Puts the kept name, and nothing else, into the dialog's name box. A reused
// dialog still holds what a cancelled visit left in its name box and its file
// list, and selectFile() leaves both as they are.
void ShowKeptName(QFileDialog& dialog, const QString& fileName) {
  if (auto* files = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView")))
    files->selectionModel()->clear();
  if (auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) box->clear();
  // An empty name would select the folder itself.
  if (!fileName.isEmpty()) dialog.selectFile(fileName);
}

// The name box's completion list belongs to the box only while its dialog is
// open. Once the folder of a name typed before Return has been read, the
// completer would show the list again, after the dialog has closed, over the
// main window, where it would take the next key.
void AttachCompletionList(QFileDialog& dialog, bool open) {
  auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QCompleter* completer = box ? box->completer() : nullptr;
  if (!completer) return;
  completer->popup()->hide();
  completer->setWidget(open ? box : nullptr);
}

}  // namespace

std::optional<QString> AnswerByUser(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles().value(0);
}

FileDialog::FileDialog(QWidget* owner, const char* name, bool forSaving) : QFileDialog(owner) {
  KeepNoSettings();
  setObjectName(QString::fromLatin1(name));
  setAcceptMode(forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::AnyFile);
  setOption(QFileDialog::DontConfirmOverwrite);
  setOption(QFileDialog::DontUseNativeDialog);
  setNameFilter(QStringLiteral("*.txt"));
  setWindowModality(Qt::ApplicationModal);
  // Without a folder of its own the dialog would start in the one it was
  // last used in, in an earlier run.
  setDirectory(QDir::currentPath());
}

bool FileDialog::Execute(const FileDialogAnswer& answer) {
  AttachCompletionList(*this, true);
  ShowKeptName(*this, FileName);
  if (!testAttribute(Qt::WA_Resized)) adjustSize();

  QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : parentWidget();
  QScreen* screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QRect monitor = screen->geometry();
  // Placed by its outer size. A dialog not yet shown has no frame known: its
  // owner's is taken for it.
  QMargins frame = FrameOf(*this);
  if (frame.isNull()) frame = FrameOf(*parentWidget());
  const QSize outer = size().grownBy(frame);
  PlaceOuter(*this,
             QRect(QPoint(monitor.left() + (monitor.width() - outer.width()) / 2,
                          monitor.top() + (monitor.height() - outer.height()) / 3),
                   outer),
             frame);

  // Qt's modal dialogs block the other windows but leave giving the focus back
  // to the window manager, and a desktop may have none.
  QPointer<QWidget> active = QApplication::activeWindow();
  std::optional<QString> chosen = answer(*this);
  AttachCompletionList(*this, false);
  if (active) active->activateWindow();
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
