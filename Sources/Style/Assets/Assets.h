#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QStringList>

// The images shipped with the application, loaded by name. Only the names of
// the catalog resolve; a name is never used as a path.
namespace Assets {

const QStringList& imageNames();
bool contains(const QString& name);
// The image drawn into `size`, aspect ratio kept and centred; a null pixmap
// for an unknown name.
QPixmap pixmap(const QString& name, const QSize& size, qreal devicePixelRatio = 1.0);
// The image's own size; invalid for an unknown name.
QSize naturalSize(const QString& name);

QColor accentColor();

} // namespace Assets
