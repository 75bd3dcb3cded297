#include "windows/window_text.h"

#include <QSet>

QString ApplicationTitle(const QString& executablePath) {
  QString name = executablePath.mid(executablePath.lastIndexOf('/') + 1);
  qsizetype dot = name.indexOf('.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  return name.left(1) + name.mid(1).toLower();
}

std::string FailureText(const std::string& message) {
  // Bytes compare unsigned, so a message ending in a character outside ASCII
  // gets its full stop too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

QStringList WithAccessLetters(const QStringList& captions) {
  const QString letters = QStringLiteral("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  QSet<QChar> taken;
  QStringList result;
  for (const QString& caption : captions) {
    QString withLetter = caption;
    for (qsizetype i = 0; i < caption.size(); ++i) {
      QChar upper = caption[i].toUpper();
      if (letters.contains(upper) && !taken.contains(upper)) {
        taken.insert(upper);
        withLetter.insert(i, '&');
        break;
      }
    }
    result.append(withLetter);
  }
  return result;
}
