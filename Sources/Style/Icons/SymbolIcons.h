#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Symbol names (as stored in records) drawn as glyphs of the icon font. Names
// are looked up only in the bundled table; an unknown name draws a visible
// fallback glyph.
namespace SymbolIcons {

bool contains(const QString& name);
// The glyph text of the name, or of the fallback.
QString glyph(const QString& name);
QString fallbackGlyph();
QStringList names();

QString family();
// The icon font at a pixel size.
QFont font(double pixelSize);
// Glyph size that sits with text of the given point size.
double sizeForText(double textPointSize);

// Draws the glyph centred in `rect`.
void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color, double pixelSize);
QPixmap pixmap(const QString& name, const QColor& color, double pixelSize, qreal devicePixelRatio = 1.0);

} // namespace SymbolIcons
