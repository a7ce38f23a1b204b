#pragma once

#include <QColor>
#include <QList>
#include <QPalette>

#include <functional>

class QWidget;

namespace Theme {

// The text colour of `readable`, for a surface of the given darkness whatever the scheme (the
// dark floating lists of the light scheme).
QColor readableOn(QColor color, bool darkSurface);

// Colours the widget's text (its `roles`) with `color`, read now, when the widget is shown and
// at each change of its palette, as a change of scheme brings: a colour of the scheme follows
// it. A later call on the same widget replaces the colour.
void colorText(QWidget* widget, std::function<QColor()> color,
               const QList<QPalette::ColorRole>& roles = {QPalette::WindowText});

} // namespace Theme
