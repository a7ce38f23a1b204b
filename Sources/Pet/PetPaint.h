#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

// Drawing shared by the pet views.
namespace PetPaint {

// "Unlocked", or the price with the coin after it (4 points apart), centred
// in `rect`, in the footnote font.
void paintPrice(QPainter& painter, const QRectF& rect, const QString& price, bool unlocked, double coinSize);
QSizeF priceSize(const QString& price, bool unlocked, double coinSize);

// The asset's name when the catalog has it, else empty (an item taken off).
QString layerName(const QString& pet, const QString& item);

} // namespace PetPaint
