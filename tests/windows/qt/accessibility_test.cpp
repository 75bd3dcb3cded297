// What a screen reader learns of the windows, through Qt's accessibility
// interfaces: the names, descriptions and roles of the main window's parts and
// of the legend.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include "map/map_picture.h"
#include "tests/support/temp_dir.h"
#include "tests/windows/qt/window_fixture.h"

namespace {

constexpr char kNoMap[] = "Žádná mapa není načtena";

QAccessibleInterface* Accessible(QObject* object) {
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  EXPECT_NE(accessible, nullptr) << object->objectName().toStdString();
  return accessible;
}

QString Name(QObject* object) {
  return Accessible(object)->text(QAccessible::Name);
}

// The interface and all below it, in the order of their children.
std::vector<QAccessibleInterface*> Tree(QAccessibleInterface* top) {
  std::vector<QAccessibleInterface*> found{top};
  for (int i = 0; i < top->childCount(); ++i) {
    for (QAccessibleInterface* below : Tree(top->child(i))) found.push_back(below);
  }
  return found;
}

int CountOf(const std::vector<QAccessibleInterface*>& tree, QAccessible::Role role) {
  int count = 0;
  for (QAccessibleInterface* accessible : tree) count += accessible->role() == role;
  return count;
}

using AccessibilityTest = WindowTest;

// The menu's items say their captions; the view is an image with Label1 and
// the scroll bars inside it; Label1 is its label.
TEST_F(AccessibilityTest, TheMainWindowsPartsHaveNamesAndDescriptions) {
  form1.show();
  QAccessibleInterface* window = Accessible(&form1);
  EXPECT_EQ(window->role(), QAccessible::Window);
  EXPECT_EQ(window->text(QAccessible::Name), "Trasomat");
  EXPECT_EQ(window->text(QAccessible::Description), "Zobrazuje mapu ze souboru");

  QAccessibleInterface* view = Accessible(form1.ScrollBox);
  EXPECT_EQ(view->parent()->object(), &form1);
  EXPECT_EQ(view->role(), QAccessible::Graphic);
  EXPECT_EQ(view->text(QAccessible::Name), kNoMap);
  EXPECT_EQ(view->text(QAccessible::Description),
            "Šipky, Page Up, Page Down, Home a End posouvají mapu");
  EXPECT_TRUE(view->state().focusable);

  QAccessibleInterface* label = Accessible(form1.Label1);
  EXPECT_EQ(label->role(), QAccessible::StaticText);
  EXPECT_EQ(label->text(QAccessible::Name), "Obsah vstupního souboru:");
  const auto labelled = label->relations(QAccessible::Labelled);
  ASSERT_EQ(labelled.size(), 1);
  EXPECT_EQ(labelled[0].first->object(), form1.ScrollBox);

  QAccessibleInterface* menu = Accessible(form1.MainMenu1);
  EXPECT_EQ(menu->parent()->object(), &form1);
  EXPECT_EQ(menu->role(), QAccessible::MenuBar);
  QStringList items;
  for (QAccessibleInterface* below : Tree(menu)) {
    if (below->role() == QAccessible::MenuItem) items.append(below->text(QAccessible::Name));
  }
  EXPECT_EQ(items, QStringList({"Soubor", "Načíst mapu", "Vygenerovat výstupní soubor", "Konec",
                                "Legenda"}));

  // The scroll bars, there where the map is larger than the view.
  const std::vector<QAccessibleInterface*> before = Tree(view);
  EXPECT_EQ(std::count(before.begin(), before.end(), label), 1);
  TempDir dir;
  Load(dir.Write("large.txt", MapOf(60, 40)));
  QApplication::processEvents();
  const std::vector<QAccessibleInterface*> after = Tree(view);
  EXPECT_EQ(CountOf(after, QAccessible::ScrollBar), 2);
  for (QScrollBar* bar :
       {form1.ScrollBox->horizontalScrollBar(), form1.ScrollBox->verticalScrollBar()}) {
    EXPECT_EQ(std::count(after.begin(), after.end(), Accessible(bar)), 1);
  }
}

// The map the picture shows, by its file's name without the folder and its
// size in cells, whatever became of the loads after it.
TEST_F(AccessibilityTest, TheMapViewSaysTheMapItShows) {
  TempDir dir;
  // A first line one character wider than a picture can be.
  const std::string huge = dir.WriteSparse("huge.txt", "", int64_t{INT32_MAX / CellSize + 1});
  struct Step {
    const char* what;
    std::function<void()> load;
    QString name;
  };
  const Step steps[] = {
      {"a map", [&] { Load(dir.Write("route.txt", MapOf(16, 9))); }, "Mapa route.txt, 16 x 9"},
      {"a cancelled load", [&] { Load(std::nullopt); }, "Mapa route.txt, 16 x 9"},
      {"a missing file", [&] { Load(dir.PathOf("missing.txt")); }, "Mapa route.txt, 16 x 9"},
      {"a picture too large to make", [&] { Load(huge); }, kNoMap},
      {"a name outside ASCII", [&] { Load(dir.Write("cíl č. 2.txt", "S.X\r\n:.C\r\n")); },
       "Mapa cíl č. 2.txt, 3 x 2"},
      {"a name with a place holder's mark", [&] { Load(dir.Write("100%2.txt", "S.X\r\n")); },
       "Mapa 100%2.txt, 3 x 1"},
      {"an empty first line", [&] { Load(dir.Write("empty.txt", "\r\n\r\n")); },
       "Mapa empty.txt, 0 x 2"},
  };
  EXPECT_EQ(Name(form1.ScrollBox), kNoMap);
  for (const Step& step : steps) {
    step.load();
    EXPECT_EQ(Name(form1.ScrollBox), step.name) << step.what;
  }
}

TEST_F(AccessibilityTest, TheLegendIsADialogWhoseLinesAreLabels) {
  form1.show();
  form1.Legenda1->trigger();
  QAccessibleInterface* legend = Accessible(&form2);
  EXPECT_EQ(legend->role(), QAccessible::Dialog);
  EXPECT_EQ(legend->text(QAccessible::Name), "Legenda");
  EXPECT_EQ(legend->text(QAccessible::Description), "Co znamenají znaky mapy");
  EXPECT_FALSE(legend->state().invisible);

  struct Line {
    QString caption, description;
  };
  const Line lines[] = {
      {".  cesta", "tečka"},
      {":  bezpečná cesta", "dvojtečka"},
      {"X oblast mimo silnici", "písmeno X"},
      {"S start", "písmeno S"},
      {"C cíl", "písmeno C"},
  };
  ASSERT_EQ(legend->childCount(), 5);
  for (int i = 0; i < 5; ++i) {
    QAccessibleInterface* line = legend->child(i);
    EXPECT_EQ(line->role(), QAccessible::StaticText) << i;
    EXPECT_EQ(line->text(QAccessible::Name), lines[i].caption) << i;
    EXPECT_EQ(line->text(QAccessible::Description), lines[i].description) << i;
  }
}

}  // namespace
