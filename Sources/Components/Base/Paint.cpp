/*
 * Measures and draws single-line text and symbols with floating-point font metrics, and inspects
 * or recolours pixmaps. Measuring and drawing use the same metrics, so a caller can reserve
 * textWidth or symbolSize first and then draw into that room. Nothing is kept between calls.
 */
#include "Components/Base/Paint.h"

#include "Style/Icons/SymbolIcons.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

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
    // The extra 0.5 keeps a text from being elided through rounding when its rectangle was made
    // exactly textWidth wide.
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

bool isTemplateImage(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Nearly transparent pixels have no say, so faint coloured fringes do not decide.
            if (qAlpha(line[x]) < 16)
                continue;
            const int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
            // (100, 110, 120) spreads 20 and counts as grey; (100, 110, 130) spreads 30 and does
            // not.
            if (std::max({r, g, b}) - std::min({r, g, b}) > 24)
                return false;
        }
    }
    // An empty or fully transparent pixmap ends here too.
    return true;
}

QPixmap tinted(const QPixmap& pixmap, const QColor& color)
{
    QPixmap out(pixmap.size());
    out.setDevicePixelRatio(pixmap.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawPixmap(0, 0, pixmap);
    // SourceIn keeps the alpha already drawn and replaces only the colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // The rectangle is in logical units: 32 pixels at ratio 1.5 are 21.33, rounded to 21, so one
    // more unit covers the edge.
    p.fillRect(QRect(QPoint(), out.deviceIndependentSize().toSize() + QSize(1, 1)), color);
    return out;
}

} // namespace Paint
