#include "windows/window_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ApplicationTitleTest, FollowsTheExecutablesName) {
  struct Case {
    const char* path;
    const char* title;
  };
  const Case cases[] = {
      {"/usr/bin/trasomat", "trasomat"},
      {"/opt/TRASOMAT.bin", "Trasomat"},
      {"/opt/TrasoMat", "Trasomat"},
      {"relative/dir.d/Mapa.v2.exe", "Mapa"},
      {"trasomat", "trasomat"},
      {"/opt/ŽLUŤOUČKÝ", "Žluťoučký"},
      {"/opt/X", "X"},
      {"/opt/.hidden", ""},
      {"/opt/folder/", ""},
#ifdef _WIN32
      {"C:\\Program Files\\Trasomat\\TRASOMAT.EXE", "Trasomat"},
      {"C:\\mapy.d/Trasomat.exe", "Trasomat"},
      {"\\\\server\\share\\TrasoMat.v2.exe", "Trasomat"},
#else
      {"/opt/Back\\SLASH.exe", "Back\\slash"},  // an ordinary character of a Linux name
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplicationTitle(c.path), c.title) << c.path;
  }
}

TEST(FailureTextTest, AddsAFullStopAfterCharactersThatSortAfterIt) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"File not found", "File not found."},
      {"I/O error 102", "I/O error 102."},
      {"", ""},
      {"Ends with a stop.", "Ends with a stop."},
      {"Ends with a comma,", "Ends with a comma,"},
      {"Ends with a slash/", "Ends with a slash/."},
      {"Question?", "Question?."},
      {"Space ", "Space "},
      {"Chyba souboru \xC3\xAD", "Chyba souboru \xC3\xAD."},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureText(c.message), c.shown) << c.message;
}

TEST(WithAccessLettersTest, TakesTheFirstFreeLetterOrDigitOfEachCaption) {
  struct Case {
    std::vector<std::string> captions;
    std::vector<std::string> lettered;
  };
  const Case cases[] = {
      {{"Soubor", "Legenda"}, {"&Soubor", "&Legenda"}},
      {{"Načíst mapu", "Vygenerovat výstupní soubor", "Konec"},
       {"&Načíst mapu", "&Vygenerovat výstupní soubor", "&Konec"}},
      {{"Soubor", "Seznam", "sss"}, {"&Soubor", "S&eznam", "sss"}},
      {{"ábc", "Ábc"}, {"á&bc", "Áb&c"}},
      {{"2 mapy", "...", "x2"}, {"&2 mapy", "...", "&x2"}},
      {{"čtení", "Čas"}, {"č&tení", "Č&as"}},
      {{"ſoubor", "ılu"},
       {"&ſoubor", "&ılu"}},  // a long s and a dotless i, whose capitals are S, I
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithAccessLetters(c.captions), c.lettered) << c.captions[0];
  }
}

}  // namespace
