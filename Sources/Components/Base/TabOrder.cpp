/*
 * Tests neighbours by walking the focus chain, and relinks only where that test fails.
 */
#include "Components/Base/TabOrder.h"

#include <QWidget>

namespace TabOrder {

bool isNextStop(QWidget* from, QWidget* control)
{
    QWidget* next = from->nextInFocusChain();
    // The chain is a ring, so meeting `from` again ends the search.
    for (int step = 0; step < 256 && next && next != from; ++step) {
        if (next == control)
            return true;
        // Widgets that Tab skips may lie between the two.
        if (next->focusPolicy() & Qt::TabFocus)
            return false;
        next = next->nextInFocusChain();
    }
    return false;
}

void chainAfter(QWidget* anchor, const QList<QWidget*>& stops)
{
    QWidget* previous = anchor;
    for (QWidget* stop : stops) {
        if (!isNextStop(previous, stop))
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

} // namespace TabOrder
