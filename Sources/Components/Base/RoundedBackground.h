#pragma once

#include <QColor>
#include <QRectF>

#include <optional>

class QPainter;

// The rounded surface behind buttons, fields, rows, cards and dialogs.
struct RoundedBackground {
    std::optional<QColor> backgroundColor; // none: the secondary background
    QColor borderColor;
    double borderWidth = 0.0;
    double cornerRadius = 0.0;
    bool showBorder = false;
    bool showShadow = false;

    // Fills `rect`, strokes its outline centred on the edge, and casts the
    // soft shadow 4 points below when asked.
    void paint(QPainter& painter, const QRectF& rect) const;
};
