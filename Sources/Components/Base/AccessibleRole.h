#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// The role an assistive tool reads a drawn control as: Qt reads a plain widget
// as a filler. Set before the widget is first asked about (in its constructor).
// A button or list item also offers the press action, which the control's own
// key (Return) performs.
namespace AccessibleRole {

void set(QWidget* widget, QAccessible::Role role);
// A control that opens and closes what it heads (an area's projects): its
// expanded or collapsed state, told to assistive tools when it changes.
void setExpanded(QWidget* widget, bool expanded);
// The widget's name and description, told to assistive tools only when they change: Qt tells
// every setting, and a screen reader's bridge sends each one over the bus.
void setName(QWidget* widget, const QString& name);
void setDescription(QWidget* widget, const QString& description);

} // namespace AccessibleRole
