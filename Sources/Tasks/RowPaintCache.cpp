#include "Tasks/RowPaintCache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringBuilder>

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
    // Made without arg() nor the text of a double: it runs for every part of every row painted.
    const QString fullKey = key % u'/' % QString::number(size.width()) % u'x' % QString::number(size.height()) % u'/'
                            % QString::number(qRound64(ratio * 1e6)) % u'/' % QString::number(qRound(fraction.x() * 64)) % u','
                            % QString::number(qRound(fraction.y() * 64));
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
