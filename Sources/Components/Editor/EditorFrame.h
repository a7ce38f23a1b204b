#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The rounded frame of an editor row: a hover border or the focus fill.
void paintEditorFrame(QPainter& painter, const QRectF& frame, bool border, const QColor& borderColor,
                      double borderWidth, bool focusFill);
