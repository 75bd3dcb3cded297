#include "tests/windows/qt/window_fixture.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>

#include "tests/support/program_start.h"

FreshProgram::FreshProgram() {
  StartAfresh();
}

FreshProgram::~FreshProgram() {
  StartAfresh();
}

WindowTest::WindowTest() {
  Form1 = &form1;
  Form2 = &form2;
  form1.answerFileDialog = [this](QFileDialog& dialog) -> std::optional<QString> {
    if (onDialog) onDialog(dialog);
    EXPECT_FALSE(answers.empty()) << "a dialog nobody answers";
    if (answers.empty()) return std::nullopt;
    const bool cancelled = !answers.front().has_value();
    const QString name = answers.front().value_or(QString());
    answers.pop_front();
    if (cancelled) return std::nullopt;
    return name;
  };
  form1.answerMessageBox = [this](QMessageBox& box) {
    boxes.push_back({box.windowTitle(), box.text(), box.icon(), box.standardButtons()});
  };
}

WindowTest::~WindowTest() {
  Form1 = nullptr;
  Form2 = nullptr;
}

void WindowTest::Load(std::optional<QString> answer) {
  answers.push_back(std::move(answer));
  form1.Nastmapu1->trigger();
}

QRect PlaceOf(const PictureView::ImageBox& image) {
  return QRect(static_cast<int>(image.left), static_cast<int>(image.top),
               static_cast<int>(image.width), static_cast<int>(image.height));
}

Extent ContentOf(const TForm1& form) {
  return {form.ScrollBox->ContentWidth(), form.ScrollBox->ContentHeight()};
}

QPoint ScrollOffset(const TForm1& form) {
  EXPECT_EQ(form.ScrollBox->ScrollLeft(), form.ScrollBox->horizontalScrollBar()->value());
  EXPECT_EQ(form.ScrollBox->ScrollTop(), form.ScrollBox->verticalScrollBar()->value());
  return QPoint(form.ScrollBox->horizontalScrollBar()->value(),
                form.ScrollBox->verticalScrollBar()->value());
}

QImage View(TForm1& form) {
  form.show();
  QApplication::processEvents();
  return form.ScrollBox->viewport()->grab().toImage();
}

void ExpectViewShowsPicture(TForm1& form) {
  const QImage shown = View(form);
  const int64_t left = form.ScrollBox->ScrollLeft();
  const int64_t top = form.ScrollBox->ScrollTop();
  const QRect label = form.Label1->geometry();
  if (left < (1 << 24) && top < (1 << 24)) {  // nearer than where the label waits
    ASSERT_EQ(label.topLeft(), QPoint(static_cast<int>(-left), static_cast<int>(8 - top)));
  } else {
    ASSERT_FALSE(label.intersects(form.ScrollBox->viewport()->rect())) << "Label1 in view";
  }
  const QRgb window = form.ScrollBox->viewport()->palette().color(QPalette::Window).rgb();
  const PictureView::ImageBox& image = form.ScrollBox->Image1();
  const Surface& picture = form.ScrollBox->MapPicture;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const int64_t px = x + left - image.left;
      const int64_t py = y + top - image.top;
      const int64_t width = std::min<int64_t>(image.width, picture.Width());
      const int64_t height = std::min<int64_t>(image.height, picture.Height());
      if (px >= 0 && px < width && py >= 0 && py < height) {
        ASSERT_EQ(shown.pixel(x, y),
                  picture.PixelAt(static_cast<int32_t>(px), static_cast<int32_t>(py)))
            << "picture pixel " << px << ", " << py;
      } else if (!label.contains(x, y)) {
        ASSERT_EQ(shown.pixel(x, y), window) << "view pixel " << x << ", " << y;
      }
    }
  }
}

std::string MapOf(int width, int height) {
  const std::string row = std::string(width, 'X') + "\r\n";
  std::string map;
  for (int i = 0; i < height; ++i) map += row;
  return map;
}

std::string MillionLineMap() {
  std::string map;
  map.reserve(5'000'000);
  for (int i = 1; i < 1'000'000; ++i) map += "...\r\n";
  return map + "S:C\r\n";
}
