#include "Tasks/RowPaintCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace RowPaintCache {

void paint(QPainter& painter, QPointF origin, QSize size, const QString& key,
           const std::function<void(QPainter&)>& draw)
{
    if (size.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Drawn on whole pixels, with the origin's fraction inside the picture: it matches drawing in place.
    const QPoint whole(int(std::floor(origin.x())), int(std::floor(origin.y())));
    const QPointF fraction = origin - QPointF(whole);
    const QString fullKey = QStringLiteral("taskrow/%1/%2x%3/%4/%5,%6")
                                .arg(key)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(ratio)
                                .arg(qRound(fraction.x() * 64))
                                .arg(qRound(fraction.y() * 64));
    QPixmap picture;
    if (!QPixmapCache::find(fullKey, &picture)) {
        const QSize pixels(int(std::ceil((size.width() + 1) * ratio)), int(std::ceil((size.height() + 1) * ratio)));
        picture = QPixmap(pixels);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.translate(fraction);
        draw(p);
        p.end();
        QPixmapCache::insert(fullKey, picture);
    }
    painter.drawPixmap(QPointF(whole), picture);
}

} // namespace RowPaintCache
