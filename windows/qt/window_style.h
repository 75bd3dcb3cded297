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

// Qt's painting hands a long fill (a scroll bar's groove: some 1,200 lines at
// 2 device pixels a pixel) to its global thread pool in pieces of 64 lines and
// waits for them. Waking a thread for each piece costs more than filling it:
// it took half the CPU of a scroll step. Called once the application object is
// made, before the windows: the pool keeps a single thread, which stays once
// started.
void PaintWithOneHelperThread();
