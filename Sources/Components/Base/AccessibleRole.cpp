/*
 * Gives plain widgets an accessible role and an optional expanded state, both stored as dynamic
 * properties on the widget. A factory registered with Qt reads the role when an interface is
 * requested and builds one that reads the expanded state afresh on each query. The setters
 * therefore only write properties and announce changes.
 */
#include "Components/Base/AccessibleRole.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

const char* const kRoleProperty = "velbinAccessibleRole";
const char* const kExpandedProperty = "velbinAccessibleExpanded";

class RoleAccessible : public QAccessibleWidget {
public:
    RoleAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        const QVariant expanded = widget()->property(kExpandedProperty);
        // A widget that never had setExpanded called has no such property and is not reported as
        // expandable.
        if (expanded.isValid()) {
            s.expandable = true;
            s.expanded = expanded.toBool();
            s.collapsed = !expanded.toBool();
        }
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() || !pressable())
            return QAccessibleWidget::doAction(name);
        // The press is played as a Return key press and release sent straight to the widget, so it
        // runs the same code as the keyboard and finishes before this returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(widget(), &release);
    }

private:
    bool pressable() const { return role() == QAccessible::Button || role() == QAccessible::ListItem; }
};

QAccessibleInterface* roleFactory(const QString&, QObject* object)
{
    // Returning null lets Qt go on to its other factories, so widgets without the role property
    // keep their usual interface.
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(kRoleProperty);
    if (!role.isValid())
        return nullptr;
    return new RoleAccessible(static_cast<QWidget*>(object), QAccessible::Role(role.toInt()));
}

} // namespace

namespace AccessibleRole {

void set(QWidget* widget, QAccessible::Role role)
{
    // A static initialiser runs once, so the factory is registered on the first call only.
    static const bool installed = (QAccessible::installFactory(roleFactory), true);
    (void)installed;
    widget->setProperty(kRoleProperty, int(role));
}

void setExpanded(QWidget* widget, bool expanded)
{
    const QVariant before = widget->property(kExpandedProperty);
    // On the first call the property is invalid, so even false is stored and announced.
    if (before.isValid() && before.toBool() == expanded)
        return;
    widget->setProperty(kExpandedProperty, expanded);
    if (QAccessible::isActive()) {
        // These flags name the states that changed, not their new values. A listener reads the
        // values from state(), which is why the property is set first.
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void setName(QWidget* widget, const QString& name)
{
    if (widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

void setDescription(QWidget* widget, const QString& description)
{
    if (widget->accessibleDescription() != description)
        widget->setAccessibleDescription(description);
}

} // namespace AccessibleRole
