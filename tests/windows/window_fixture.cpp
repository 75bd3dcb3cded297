#include "tests/windows/window_fixture.h"

#include <QFileDialog>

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
    // An unexpected dialog fails the test and counts as cancelled, so the run goes on instead of
    // reading the front of an empty queue.
    EXPECT_FALSE(answers.empty()) << "a dialog nobody answers";
    if (answers.empty()) return std::nullopt;
    // Both values are read before pop_front() destroys the front element.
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

// The forms are members, so they are still alive here and are destroyed only after this body has
// run.
WindowTest::~WindowTest() {
  Form1 = nullptr;
  Form2 = nullptr;
}

void WindowTest::Load(std::optional<QString> answer) {
  // Answers are taken from the front, so one left over from earlier would be used before this one.
  // The command has run to its end when trigger() returns.
  answers.push_back(std::move(answer));
  form1.Nastmapu1->trigger();
}
