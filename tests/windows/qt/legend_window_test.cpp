// The legend window offscreen: its layout, and how the menu shows it.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "tests/windows/qt/window_fixture.h"

namespace {

int VisibleLegends() {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->windowTitle() == "Legenda") ++count;
  }
  return count;
}

using LegendWindowTest = WindowTest;

TEST_F(LegendWindowTest, HasItsDesignedLayoutAndStartsHidden) {
  EXPECT_TRUE(form2.isHidden());
  EXPECT_EQ(form2.windowTitle(), "Legenda");
  EXPECT_EQ(form2.pos(), QPoint(555, 282));
  EXPECT_EQ(form2.size(), QSize(127, 89));
  EXPECT_EQ(form2.font().pixelSize(), 11);
  const Qt::WindowFlags flags = form2.windowFlags();
  EXPECT_TRUE(flags & Qt::Window);
  EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);

  struct Expected {
    QLabel* label;
    const char* name;
    int top;
    QString caption;
  };
  const Expected labels[] = {
      {form2.Label1, "Label1", 0, ".  cesta"},
      {form2.Label2, "Label2", 16, ":  bezpečná cesta"},
      {form2.Label3, "Label3", 32, "X oblast mimo silnici"},
      {form2.Label4, "Label4", 48, "S start"},
      {form2.Label5, "Label5", 64, "C cíl"},
  };
  for (const Expected& e : labels) {
    EXPECT_EQ(e.label->objectName(), e.name);
    EXPECT_EQ(e.label->text(), e.caption);
    EXPECT_EQ(e.label->pos(), QPoint(8, e.top)) << e.name;
    EXPECT_LE(e.label->sizeHint().width(), e.label->width()) << e.name;  // nothing cut off
  }
}

TEST_F(LegendWindowTest, ChoosingItTwiceShowsOneWindow) {
  form1.show();
  form1.Legenda1->trigger();
  form1.Legenda1->trigger();
  EXPECT_TRUE(form2.isVisible());
  EXPECT_FALSE(form2.isMinimized());
  EXPECT_EQ(VisibleLegends(), 1);
  EXPECT_EQ(form2.pos(), QPoint(555, 282));
}

// The window system keeps it above the main window, with no task bar entry
// of its own, for a window that the main window owns.
TEST_F(LegendWindowTest, IsOwnedByTheMainWindow) {
  form1.show();
  form1.Legenda1->trigger();
  ASSERT_NE(form2.windowHandle(), nullptr);
  EXPECT_EQ(form2.windowHandle()->transientParent(), form1.windowHandle());
}

TEST_F(LegendWindowTest, ItsCloseBoxHidesItAndTheNextShowKeepsItsPlace) {
  form1.Legenda1->trigger();
  form2.move(600, 320);
  EXPECT_TRUE(form2.close());
  EXPECT_TRUE(form2.isHidden());
  form1.Legenda1->trigger();
  EXPECT_TRUE(form2.isVisible());
  EXPECT_EQ(form2.pos(), QPoint(600, 320));
  EXPECT_EQ(VisibleLegends(), 1);
}

// The window that the application takes for the active one, which gets the
// keys, once the activations asked for have all come through.
bool BecomesActive(const QWidget& window) {
  return QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; });
}

// Keys as the window system hands them on: to the active window's focus.
TEST_F(LegendWindowTest, EscapeHidesItAndTheMainWindowTakesTheMenuLettersAgain) {
  form1.show();
  form1.activateWindow();
  ASSERT_TRUE(BecomesActive(form1));
  for (int round = 0; round < 2; ++round) {  // a later showing as the first
    form1.Legenda1->trigger();
    ASSERT_TRUE(BecomesActive(form2)) << round;
    QTest::keyClick(form2.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(form2.isHidden()) << round;
    EXPECT_TRUE(BecomesActive(form1)) << round;
    EXPECT_EQ(QApplication::focusWidget(), form1.ScrollBox) << round;

    QTest::keyClick(form1.windowHandle(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(form1.Soubor1->isVisible()) << round;
    QTest::keyClick(form1.Soubor1, Qt::Key_Escape);                // the menu closed
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // and the bar left
    EXPECT_FALSE(form1.Soubor1->isVisible()) << round;
    EXPECT_EQ(QApplication::focusWidget(), form1.ScrollBox) << round;
  }
  EXPECT_EQ(form2.pos(), QPoint(555, 282));
}

TEST_F(LegendWindowTest, KonecEndsTheProgramWhileTheLegendIsShown) {
  form1.show();
  bool legendShown = false;
  QTimer::singleShot(0, &form1, [this, &legendShown] {
    form1.Legenda1->trigger();
    legendShown = form2.isVisible();
    form1.Konec1->trigger();
  });
  // A way out should the loop not end by itself, gone with the test: left
  // running, it would end the loop of whatever runs ten seconds later in this
  // process, the same test repeated included.
  QTimer bound;
  bound.setSingleShot(true);
  QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  bound.start(10000);
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(legendShown);
  EXPECT_FALSE(form1.isVisible());
}

}  // namespace
