/*
 * Draws a separator by fixing one dimension of the widget to 1 and filling its whole area on each
 * paint, while mouse events pass to what lies beneath.
 */
#include "Components/Base/Divider.h"

#include "Style/Theme/Theme.h"

#include <QPainter>

Divider::Divider(Qt::Orientation orientation, double opacity, QWidget* parent)
    : QWidget(parent), m_opacity(opacity)
{
    if (orientation == Qt::Horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::withOpacity(Theme::customBorder(), m_opacity));
}
