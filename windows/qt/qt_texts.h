#pragma once

class QLocale;
class QTranslator;

// Loads Qt's translation of its own texts (the dialogs' buttons and labels,
// the message boxes' buttons) for the language of `locale` from Qt's
// translations folder into `translator`, and installs it for the application.
// The program's own texts are Czech whatever the language. False where Qt has
// no translation for that language: its texts then stay English.
bool InstallQtTexts(QTranslator& translator, const QLocale& locale);
