/*
 * Draws the label's text itself in place of QLabel's painting and calls the colour function at
 * each paint, so that function must not be empty.
 */
#include "Pet/ThemedLabel.h"

#include <QPainter>

ThemedLabel::ThemedLabel(const QString& text, std::function<QColor()> color, QWidget* parent)
    : QLabel(text, parent), m_color(std::move(color))
{
    setTextFormat(Qt::PlainText);
}

void ThemedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color());
    const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    painter.drawText(contentsRect(), flags, text());
}
