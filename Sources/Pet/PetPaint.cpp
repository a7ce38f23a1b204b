/*
 * Measures and draws the price line, and looks up the picture of an item on a pet. Callers reserve
 * room with priceSize and hand paintPrice a rectangle; it measures again, so the two agree as long
 * as both get the same text, state and coin size.
 */
#include "Pet/PetPaint.h"

#include "Style/Assets/Assets.h"
#include "Style/Fonts/FontManager.h"
#include "Style/Theme/Theme.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace PetPaint {

namespace {
// Uses the context of PetItemView, so the painted word and that tile's accessible name share one
// translation.
QString unlockedText() { return QCoreApplication::translate("PetItemView", "Unlocked"); }
} // namespace

QSizeF priceSize(const QString& price, bool unlocked, double coinSize)
{
    const QFontMetricsF metrics(customFont(TextStyle::Footnote));
    if (unlocked)
        return QSizeF(metrics.horizontalAdvance(unlockedText()), metrics.height());
    // A price 30 wide with a coin of 12 takes 30 + 4 + 12 = 46; the taller of text and coin sets
    // the height.
    return QSizeF(metrics.horizontalAdvance(price) + 4 + coinSize, std::max(metrics.height(), coinSize));
}

void paintPrice(QPainter& painter, const QRectF& rect, const QString& price, bool unlocked, double coinSize)
{
    painter.save();
    painter.setFont(customFont(TextStyle::Footnote));
    const QSizeF size = priceSize(price, unlocked, coinSize);
    const QRectF box(rect.center().x() - size.width() / 2, rect.center().y() - size.height() / 2, size.width(),
                     size.height());
    if (unlocked) {
        painter.setPen(Theme::customGray());
        painter.drawText(box, Qt::AlignCenter, unlockedText());
    } else {
        // Takes the gap and the coin off again, which leaves the price's own width.
        const double textWidth = size.width() - 4 - coinSize;
        painter.setPen(Theme::neutral());
        painter.drawText(QRectF(box.left(), box.top(), textWidth, box.height()), Qt::AlignVCenter | Qt::AlignLeft, price);
        Assets::render(painter, QStringLiteral("vel-coin"),
                       QRectF(box.left() + textWidth + 4, box.center().y() - coinSize / 2, coinSize, coinSize));
    }
    painter.restore();
}

QString layerName(const QString& pet, const QString& item)
{
    const QString name = pet + QLatin1Char('-') + item;
    return Assets::contains(name) ? name : QString();
}

} // namespace PetPaint
