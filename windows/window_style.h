#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

// The font of both windows and their labels: sans serif, 11 pixels high.
QFont WindowFont();

// A label with its caption at (x, y) of the parent, as wide and as high as its
// text in the window font.
QLabel* PlaceLabel(QWidget* parent, const char* name, int x, int y, const QString& caption);
