#include "windows/qt/Unit2.h"

#include <QLabel>

#include "windows/qt/window_frame.h"
#include "windows/qt/window_style.h"

TForm2* Form2 = nullptr;

// A window of the dialog kind, which the window system keeps with its owner:
// one of the plain kind gets no owner there.
TForm2::TForm2(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Legenda"));
  setFont(WindowFont());
  // Only closing the main window ends the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  Label1 = PlaceLabel(this, "Label1", 8, 0, QStringLiteral(".  cesta"));
  Label2 = PlaceLabel(this, "Label2", 8, 16, QStringLiteral(":  bezpečná cesta"));
  Label3 = PlaceLabel(this, "Label3", 8, 32, QStringLiteral("X oblast mimo silnici"));
  Label4 = PlaceLabel(this, "Label4", 8, 48, QStringLiteral("S start"));
  Label5 = PlaceLabel(this, "Label5", 8, 64, QStringLiteral("C cíl"));

  // The outer top-left corner, and the size of the client area, where they
  // fit the screen.
  move(555, 282);
  resize(127, 89);
  KeepOnScreen(*this, QMargins());
}

// Once framed, at its first showing, the window is kept on the screen with its
// frame; later showings keep the place it was last at.
void TForm2::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (watchingFrame_) return;
  watchingFrame_ = true;
  WhenFramed(*this, [this](const QMargins& frame) { KeepOnScreen(*this, frame); });
}
