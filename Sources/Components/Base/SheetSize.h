#pragma once

#include <QSize>

class QWidget;

// Resizes a sheet to the size it asks for, but no larger than the window it
// covers: a small window would otherwise have the sheet stand out past its edges.
void resizeSheetWithin(QWidget* sheet, QSize wanted);
