#pragma once

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>

#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "windows/qt/Unit1.h"
#include "windows/qt/Unit2.h"

// Found by the test framework next to QString, so that texts print as text.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QRect& rect, std::ostream* os) {
  *os << rect.x() << ", " << rect.y() << ", " << rect.width() << " x " << rect.height();
}

// A failure box as it was shown.
struct ShownBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  QMessageBox::StandardButtons buttons;
};

// The program as it starts, for each test: the map state and the picture
// afresh, before the windows are made and again after they are gone.
struct FreshProgram {
  FreshProgram();
  ~FreshProgram();
};

// Fresh windows for each test, with the file dialogs answered from `answers`
// (nullopt: the user cancels) and the failure boxes collected in `boxes`.
class WindowTest : public testing::Test {
 protected:
  WindowTest();
  ~WindowTest() override;

  // Chooses "Načíst mapu" and answers the open dialog.
  void Load(std::optional<QString> answer);
  void Load(const std::string& name) { Load(QString::fromStdString(name)); }

  FreshProgram fresh;
  TForm1 form1;
  TForm2 form2{&form1};
  std::deque<std::optional<QString>> answers;
  std::vector<ShownBox> boxes;
  // Called with each file dialog as it is about to be shown.
  std::function<void(QFileDialog&)> onDialog;
};

// A map of width by height "X".
std::string MapOf(int width, int height);
// 999,999 lines of "..." and a last one of "S:C": 60 x 20,000,000 pixels.
std::string MillionLineMap();

QRect PlaceOf(const PictureView::ImageBox& image);

using Extent = std::pair<int64_t, int64_t>;  // of the scrolled content
Extent ContentOf(const TForm1& form);

// The scroll offset of a content that a scroll bar counts pixel by pixel.
QPoint ScrollOffset(const TForm1& form);

// What the window shows of its scrolled content, once it is on the screen.
QImage View(TForm1& form);

// The viewport shows every pixel of the picture that is in view where it is,
// Label1 at its place, and the window's colour everywhere else (the whole
// image too while there is no picture).
void ExpectViewShowsPicture(TForm1& form);
