#include "Components/Lists/DragDestinationIndicator.h"

#include "Style/Theme/Theme.h"

#include <QPainter>

DragDestinationIndicator::DragDestinationIndicator(QWidget* parent)
    : QWidget(parent)
{
    // A widget cannot draw outside itself, so the frame is the ring's 8
    // points, with the 2-point line through its middle.
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DragDestinationIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::customAccent());
    p.drawRoundedRect(QRectF(0, 3, width(), 2), 1, 1);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    p.setBrush(Theme::customSidebarBackground());
    p.drawEllipse(QRectF(2, 2, 4, 4));
}
