#include "windows/qt/Unit2.h"

#include <QLabel>

#include "windows/qt/window_frame.h"
#include "windows/qt/window_style.h"

TForm2* Form2 = nullptr;

namespace {

QLabel* PlaceLegendLine(QWidget* window, const char* name, int y, const QString& caption,
                        const QString& character) {
  QLabel* label = PlaceLabel(window, name, 8, y, caption);
  // A screen reader may pass over a lone punctuation mark: the character is
  // named in words as well.
  label->setAccessibleDescription(character);
  return label;
}

}  // namespace

// A window of the dialog kind, which the window system keeps with its owner:
// one of the plain kind gets no owner there.
TForm2::TForm2(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Legenda"));
  setAccessibleName(QStringLiteral("Legenda"));
  setAccessibleDescription(QStringLiteral("Co znamenají znaky mapy"));
  setFont(WindowFont());
  // Only closing the main window ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  Label1 = PlaceLegendLine(this, "Label1", 0, QStringLiteral(".  cesta"), QStringLiteral("tečka"));
  Label2 = PlaceLegendLine(this, "Label2", 16, QStringLiteral(":  bezpečná cesta"),
                           QStringLiteral("dvojtečka"));
  Label3 = PlaceLegendLine(this, "Label3", 32, QStringLiteral("X oblast mimo silnici"),
                           QStringLiteral("písmeno X"));
  Label4 =
      PlaceLegendLine(this, "Label4", 48, QStringLiteral("S start"), QStringLiteral("písmeno S"));
  Label5 =
      PlaceLegendLine(this, "Label5", 64, QStringLiteral("C cíl"), QStringLiteral("písmeno C"));

  // The outer top-left corner, and the size of the client area, where they
  // fit the screen.
  move(555, 282);
  resize(127, 89);
  KeepOnScreen(*this, QMargins());
}

void TForm2::reject() {
  const bool wasActive = isActiveWindow();
  QDialog::reject();
  // Qt leaves giving the focus on to the window manager, and a desktop may
  // have none; without the focus the main window's menu takes no Alt and letter.
  if (wasActive && parentWidget()) parentWidget()->activateWindow();
}

// Once framed, at its first showing, the window is kept on the screen with its
// frame; later showings keep the place it was last at.
void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (watchingFrame_) return;
  watchingFrame_ = true;
  WhenFramed(*this, [this](const QMargins& frame) { KeepOnScreen(*this, frame); });
}
