#include "Components/Base/RoundedBackground.h"

#include "Style/Theme/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

void RoundedBackground::paint(QPainter& painter, const QRectF& rect) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One radius for both axes, at most half the shorter side: pill ends are
    // semicircles at every size (Qt clamps each axis on its own otherwise).
    const double radius = std::max(0.0, std::min({cornerRadius, rect.width() / 2, rect.height() / 2}));
    if (showShadow) {
        // A blur of radius 8 approximated by stacked translucent rings.
        const QRectF shadow = rect.translated(0, 4);
        painter.setPen(Qt::NoPen);
        constexpr int steps = 8;
        for (int i = steps; i >= 1; --i) {
            const double grow = i;
            QColor c(0, 0, 0);
            c.setAlphaF(float(0.05 / steps * 1.6));
            painter.setBrush(c);
            painter.drawRoundedRect(shadow.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2,
                                    radius + grow / 2);
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(backgroundColor.value_or(Theme::customSecondaryBackground()));
    painter.drawRoundedRect(rect, radius, radius);
    if (showBorder && borderWidth > 0) {
        QPen pen(borderColor, borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect, radius, radius);
    }
    painter.restore();
}
