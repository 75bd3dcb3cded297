#pragma once

#include <QDialog>

class QLabel;

// The legend window: what each map character stands for. Created hidden at
// start-up; its close box and Escape only hide it. A window of the main
// window's, given as `owner`: kept above it, with no task bar entry of its own.
// A dialog to screen readers too, with its five lines as labels.
class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;

  // Hides the window (its close box, Escape); the owner gets the focus back.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool watchingFrame_ = false;
};

extern TForm2* Form2;
