#pragma once

#include <QWidget>

class QLabel;

// The legend window: what each map character stands for. Created hidden at
// start-up; its close box only hides it. A window of the main window's, given
// as `owner`: kept above it, with no task bar entry of its own.
class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* owner = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool watchingFrame_ = false;
};

extern TForm2* Form2;
