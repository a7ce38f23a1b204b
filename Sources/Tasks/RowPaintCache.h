#pragma once

#include <QPointF>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// The parts of task lists that draw shapes and symbols (boxes, pill outlines, symbols) draw
// them once per look into a shared pixmap: rows and groups that only moved, because a task came
// or went above them, paint them again from it.
namespace RowPaintCache {

// Draws at `origin` what `draw` paints over `size` from `origin`, from a pixmap of `key`
// (which names everything the drawing depends on but the size, the origin's fraction of a
// pixel and the device pixel ratio, which the cache adds).
void paint(QPainter& painter, QPointF origin, QSize size, const QString& key,
           const std::function<void(QPainter&)>& draw);

} // namespace RowPaintCache
