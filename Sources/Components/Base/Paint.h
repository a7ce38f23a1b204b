#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

// Small drawing helpers shared by the painted components.
namespace Paint {

double textWidth(const QFont& font, const QString& text);
double lineHeight(const QFont& font);
// One line, elided at the right when it does not fit.
void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A symbol glyph sized like text of `font`, centred in `rect`.
void symbol(QPainter& painter, const QRectF& rect, const QString& name, const QFont& font, const QColor& color);
double symbolSize(const QFont& font);

// True when every visible pixel is a shade of grey: a template image (a
// symbol drawn in black), which takes the colour of the text beside it.
bool isTemplateImage(const QPixmap& pixmap);
// The image's shape filled with `color`.
QPixmap tinted(const QPixmap& pixmap, const QColor& color);

} // namespace Paint
