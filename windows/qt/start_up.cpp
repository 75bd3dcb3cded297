#include "windows/start_up.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTranslator>

#include <string>

#include "system/memory.h"
#include "windows/qt/Unit1.h"
#include "windows/qt/Unit2.h"
#include "windows/qt/qt_texts.h"
#include "windows/qt/window_style.h"

namespace {

// The name of the desktop entry and of the installed icon.
constexpr char kApplicationId[] = "cz.trasomat.Trasomat";

// On a Wayland desktop Qt would choose its Wayland plugin, where a window
// cannot place itself; through XWayland the main window and the dialogs keep
// their places. Without an X server Qt goes on to Wayland (tried first where
// no X display is named, which spares a warning that X failed). A platform the
// user has chosen is kept.
void PreferX11() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  qputenv("QT_QPA_PLATFORM",
          qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;xcb" : "xcb;wayland");
}

// The installed icon, or the same one built into the program when it runs
// from its build folder.
QIcon ProgramIcon() {
  return QIcon::fromTheme(
      QLatin1String(kApplicationId),
      QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(kApplicationId))));
}

}  // namespace

int StartUp(const char* programPath) {
  // The program takes no command line: Qt is given the program's name alone,
  // so that no argument (-platform, -reverse, -stylesheet, a file name)
  // changes it. Qt's environment variables still choose its platform and scale.
  char fallbackName[] = "trasomat";
  std::string name = programPath ? programPath : fallbackName;
  char* qtArgv[] = {name.data(), nullptr};
  int qtArgc = 1;

  ShareTheHeapAmongThreads();
  PreferX11();
  // Qt's own file dialogs, so that they behave the same on every desktop.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QApplication app(qtArgc, qtArgv);
  PaintWithOneHelperThread();
  QGuiApplication::setDesktopFileName(QLatin1String(kApplicationId));
  QApplication::setWindowIcon(ProgramIcon());
  QTranslator qtTexts;
  InstallQtTexts(qtTexts, QLocale::system());

  TForm1 form1;
  Form1 = &form1;
  TForm2 form2(&form1);
  Form2 = &form2;

  form1.show();
  // Alt and a letter reach the menu only while the main window is active.
  form1.activateWindow();
  // Qt's threads for its windows run by now. Still to come: the one painting
  // helper, and a file-information thread for each of the two file dialogs,
  // made when first shown. The memory check keeps room for their stacks.
  ExpectMoreThreads(3);
  return app.exec();
}
