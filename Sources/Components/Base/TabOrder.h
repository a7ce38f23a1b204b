#pragma once

#include <QList>

class QWidget;

// Controls made after the rest of their window come last in its Tab order:
// these put them back where they are shown.
namespace TabOrder {

// Whether `control` is the next widget that Tab reaches after `from`, looked
// for a few steps along the chain.
bool isNextStop(QWidget* from, QWidget* control);

// `stops` right after `anchor`, in their order; only the ones out of place are
// moved, as moving one walks the window's chain.
void chainAfter(QWidget* anchor, const QList<QWidget*>& stops);

} // namespace TabOrder
