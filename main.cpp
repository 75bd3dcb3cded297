#include <QApplication>

#include "windows/Unit1.h"
#include "windows/Unit2.h"

int main(int argc, char** argv) {
  // Qt's own file dialogs, so that they behave the same on every desktop.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);

  TForm1 form1;
  Form1 = &form1;
  TForm2 form2(&form1);
  Form2 = &form2;

  form1.show();
  // Alt and a letter reach the menu only while the main window is active.
  form1.activateWindow();
  return app.exec();
}
