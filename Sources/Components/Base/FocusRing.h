#pragma once

class QWidget;

// A ring over the control the keyboard moved into, for the controls that
// draw none of their own: rows, lists, cards, the day grid. Buttons, fields
// and the controls that set the "drawsFocusRing" property draw theirs.
namespace FocusRing {

// Once for the application; later calls do nothing.
void install();

// Whether the ring is drawn over `widget` while it has the keyboard.
bool drawnOver(const QWidget* widget);

} // namespace FocusRing
