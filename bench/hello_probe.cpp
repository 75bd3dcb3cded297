// The start-up benchmark's baseline: a Qt Widgets hello world with a menu, of
// the main window's size, ended after its first paint by first_paint.cpp.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Hello"));
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open"));
  file->addAction(QStringLiteral("&Save"));
  file->addAction(QStringLiteral("&Quit"), &app, &QApplication::quit);
  window.menuBar()->addAction(QStringLiteral("&Help"));
  window.setCentralWidget(new QLabel(QStringLiteral("Hello, world")));
  window.resize(870, 640);

  window.show();
  window.activateWindow();
  return app.exec();
}
