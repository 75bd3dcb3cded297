#include "windows/qt/window_style.h"

#include <QLabel>
#include <QThreadPool>

QFont WindowFont() {
  QFont font(QStringLiteral("Sans Serif"));
  font.setPixelSize(11);
  return font;
}

QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(x, y);
  label->adjustSize();
  return label;
}

void PaintWithOneHelperThread() {
  QThreadPool::globalInstance()->setMaxThreadCount(1);
  // Once started, the helper stays: the memory check counts it as started.
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
}
