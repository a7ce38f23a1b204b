/*
 * Gives a window one action per key sequence and routes its trigger to a button. `of` finds or
 * makes the window's object, which is stored in a property of that window; `bind` registers the
 * button there and installs the object as its event filter. The filter then refreshes the actions
 * when a watched button is shown, hidden, enabled, disabled or reparented, and hands the button
 * over when its window has changed.
 */
#include "Components/Base/WindowShortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QWidget>

namespace {
const char* const kProperty = "velbinWindowShortcuts";
// Kept on the button itself, so that the set of its next window can be given the same sequence.
const char* const kPending = "velbinPendingShortcut";
} // namespace

// The window is the parent, so the set is deleted with it.
WindowShortcuts::WindowShortcuts(QWidget* window) : QObject(window), m_window(window) {}

WindowShortcuts& WindowShortcuts::of(QWidget* window)
{
    // Any widget may be passed in; one without a parent is its own window.
    window = window->window();
    auto* existing = window->property(kProperty).value<WindowShortcuts*>();
    if (existing)
        return *existing;
    auto* made = new WindowShortcuts(window);
    window->setProperty(kProperty, QVariant::fromValue(made));
    return *made;
}

void WindowShortcuts::bind(QAbstractButton* button, const QKeySequence& sequence)
{
    // The window a button ends up in is known once it is shown.
    button->setProperty(kPending, QVariant::fromValue(sequence));
    // A button that has no parent yet is bound to a set of its own. The filter moves it on a later
    // ParentChange or, when an ancestor was placed in a window, on Show.
    button->installEventFilter(&of(button));
    of(button).add(button, sequence);
}

void WindowShortcuts::add(QAbstractButton* button, const QKeySequence& sequence)
{
    for (Binding& binding : m_bindings) {
        if (binding.sequence == sequence) {
            // Binding the same button again adds nothing. Order matters: target picks the first
            // usable button.
            if (!binding.buttons.contains(button))
                binding.buttons.append(button);
            refresh();
            return;
        }
    }
    Binding binding{sequence, new QAction(m_window), {button}};
    binding.action->setShortcut(sequence);
    binding.action->setShortcutContext(Qt::WindowShortcut);
    m_window->addAction(binding.action);
    // The binding is looked up by sequence at each trigger, because a pointer into m_bindings
    // could dangle once the list grows.
    connect(binding.action, &QAction::triggered, this, [this, sequence] {
        for (const Binding& b : m_bindings)
            if (b.sequence == sequence)
                if (QAbstractButton* button = target(b))
                    button->click();
    });
    m_bindings.append(binding);
    refresh();
}

QAbstractButton* WindowShortcuts::target(const Binding& binding) const
{
    // isVisibleTo ignores whether the window itself is shown, so an action can be enabled before
    // its window appears.
    for (const auto& button : binding.buttons)
        if (button && button->window() == m_window && button->isVisibleTo(m_window) && button->isEnabled())
            return button;
    return nullptr;
}

void WindowShortcuts::refresh()
{
    for (Binding& binding : m_bindings) {
        // Destroyed buttons and those that moved away are dropped. The binding stays with a
        // disabled action, ready for a later button.
        binding.buttons.removeIf([this](const QPointer<QAbstractButton>& b) { return !b || b->window() != m_window; });
        QAbstractButton* button = target(binding);
        binding.action->setEnabled(button != nullptr);
        if (button)
            binding.action->setText(button->accessibleName().isEmpty() ? button->text() : button->accessibleName());
    }
}

bool WindowShortcuts::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::EnabledChange:
    case QEvent::ParentChange:
    case QEvent::Destroy: {
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && event->type() != QEvent::Destroy && button->window() != m_window) {
            // Moved to another window: bind it there.
            const QKeySequence sequence = button->property(kPending).value<QKeySequence>();
            // The old filter goes before the new one is installed, so one set watches the button;
            // the refresh below then drops it from this set.
            button->removeEventFilter(this);
            WindowShortcuts& other = of(button);
            button->installEventFilter(&other);
            other.add(button, sequence);
        }
        refresh();
        break;
    }
    default:
        break;
    }
    // The event is only observed here and still reaches the button.
    return QObject::eventFilter(watched, event);
}

QAction* WindowShortcuts::action(const QKeySequence& sequence) const
{
    for (const Binding& binding : m_bindings)
        if (binding.sequence == sequence)
            return binding.action;
    return nullptr;
}

QList<QAction*> WindowShortcuts::actions() const
{
    QList<QAction*> all;
    for (const Binding& binding : m_bindings)
        all.append(binding.action);
    return all;
}
