/*
 * Strokes and fills one rounded rectangle with the caller's painter, whose pen and brush are left
 * changed.
 */
#include "Components/Editor/EditorFrame.h"

#include "Style/Theme/Theme.h"

#include <QPainter>

void paintEditorFrame(QPainter& painter, const QRectF& frame, bool border, const QColor& borderColor,
                      double borderWidth, bool focusFill)
{
    if (border) {
        QPen pen(borderColor, borderWidth);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame, 8, 8);
    }
    // With both flags set, the fill is painted second and covers the inner half of the border.
    if (focusFill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::selection());
        painter.drawRoundedRect(frame, 8, 8);
    }
}
