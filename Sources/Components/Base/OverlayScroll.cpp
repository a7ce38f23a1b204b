/*
 * Makes scroll areas transparent by turning off background filling on both the viewport and the
 * content, since either one alone would still hide what lies behind.
 */
#include "Components/Base/OverlayScroll.h"

#include <QScrollArea>
#include <QScrollBar>

void setSeeThroughWidget(QScrollArea* area, QWidget* content)
{
    area->setWidget(content);
    // Must follow setWidget, which turns this flag on.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
}

void styleOverlayScroll(QScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus); // Tab goes to the rows
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    // The content may not be set yet. A widget given to the area later needs setSeeThroughWidget,
    // as setWidget would make it fill again.
    if (QWidget* content = area->widget())
        content->setAutoFillBackground(false);
    area->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 8px 2px 8px 0; }"
        "QScrollBar::handle:vertical { background: rgba(142, 142, 147, 150); border-radius: 2px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}
