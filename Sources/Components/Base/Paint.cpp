#include "Components/Base/Paint.h"

#include "Style/Icons/SymbolIcons.h"

#include <QFontMetricsF>
#include <QPainter>

namespace Paint {

double textWidth(const QFont& font, const QString& text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          Qt::Alignment alignment)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width() + 0.5);
    painter.drawText(rect, int(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

double symbolSize(const QFont& font)
{
    return SymbolIcons::sizeForText(QFontMetricsF(font).height() / 1.2);
}

void symbol(QPainter& painter, const QRectF& rect, const QString& name, const QFont& font, const QColor& color)
{
    SymbolIcons::paint(painter, rect, name, color, symbolSize(font));
}

} // namespace Paint
