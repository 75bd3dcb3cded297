// The program's start as its main makes it (both windows, the main one shown
// and made active), ended after the first paint: start_bench.cpp measures it.
#include <QApplication>

#include "bench/first_paint.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

int main(int argc, char** argv) {
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(argc, argv);
  QuitAfterFirstPaint();

  TForm1 form1;
  Form1 = &form1;
  TForm2 form2;
  Form2 = &form2;

  form1.show();
  form1.activateWindow();
  return app.exec();
}
