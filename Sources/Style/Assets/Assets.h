#pragma once

#include <QColor>
#include <QRectF>
#include <QPixmap>
#include <QSize>
#include <QStringList>

// The images shipped with the application, loaded by name. Only the names of
// the catalog resolve; a name is never used as a path.
class QPainter;

namespace Assets {

const QStringList& imageNames();
bool contains(const QString& name);
// The image drawn into `size`, aspect ratio kept and centred; a null pixmap
// for an unknown name.
QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio = 1.0);
// Draws the image into `target` with the painter's transform (sharp at any
// scale), aspect ratio kept and centred; nothing for an unknown name.
void render(QPainter& painter, const QString& name, const QRectF& target);
// The image's own size; invalid for an unknown name.
QSize naturalSize(const QString& name);

QColor accentColor();

} // namespace Assets
