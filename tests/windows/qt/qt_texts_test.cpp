// Qt's own texts in the desktop's language: the buttons of the file dialogs
// as the program makes them, with Qt's translation for the locale installed.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>

#include "windows/qt/qt_texts.h"

namespace {

// The accept button's and the cancel button's texts, without access letters.
QStringList ButtonTexts(QFileDialog::AcceptMode mode) {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  if (!buttons) return {};
  QStringList texts;
  for (auto role :
       {mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save,
        QDialogButtonBox::Cancel}) {
    QPushButton* button = buttons->button(role);
    texts << (button ? button->text().remove(QLatin1Char('&')) : QStringLiteral("<none>"));
  }
  return texts;
}

TEST(QtTextsTest, DialogButtonsSpeakTheLocalesLanguage) {
  struct Case {
    const char* locale;
    bool translated;
    QStringList open, save;
  };
  const Case cases[] = {
      {"cs_CZ", true, {"Otevřít", "Zrušit"}, {"Uložit", "Zrušit"}},
      {"C", false, {"Open", "Cancel"}, {"Save", "Cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    QTranslator translator;  // uninstalled again as it goes
    EXPECT_EQ(InstallQtTexts(translator, QLocale(QString::fromLatin1(c.locale))), c.translated);
    EXPECT_EQ(ButtonTexts(QFileDialog::AcceptOpen), c.open);
    EXPECT_EQ(ButtonTexts(QFileDialog::AcceptSave), c.save);
  }
}

}  // namespace
