#include "Components/Popover/PopoverFocus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

bool tabbable(const QWidget* widget, const QWidget* window)
{
    return widget && !widget->isWindow() && widget->isEnabled() && widget->isVisibleTo(window)
        && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

// Eats the release of a press that closed the popup on its opener, so that
// the opener does not open it again; gone after that release or the next press.
class SwallowRelease : public QObject {
public:
    explicit SwallowRelease(QWidget* target) : QObject(target) { target->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            deleteLater();
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            deleteLater();
        return false;
    }
};

} // namespace

PopoverFocus::PopoverFocus(QWidget* popup, std::function<QWidget*()> opener, std::function<void()> dismiss,
                           Outside outside)
    : QObject(popup), m_popup(popup), m_opener(std::move(opener)), m_dismiss(std::move(dismiss)), m_outside(outside)
{
    popup->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, &PopoverFocus::focusChanged);
    if (popup->isVisible())
        shown();
}

PopoverFocus::~PopoverFocus()
{
    if (m_watching)
        qApp->removeEventFilter(this);
}

QList<QWidget*> PopoverFocus::tabStops(QWidget* popup)
{
    QList<QWidget*> stops;
    if (!popup)
        return stops;
    const QWidget* window = popup->window();
    for (QWidget* w = popup->nextInFocusChain(); w && w != popup; w = w->nextInFocusChain())
        if (popup->isAncestorOf(w) && tabbable(w, window))
            stops.append(w);
    return stops;
}

bool PopoverFocus::inside(const QWidget* widget) const
{
    return m_popup && widget && (widget == m_popup || m_popup->isAncestorOf(widget));
}

void PopoverFocus::shown()
{
    if (!m_watching) {
        m_watching = true;
        qApp->installEventFilter(this);
    }
    m_dismissing = false;
    const QList<QWidget*> stops = tabStops(m_popup);
    if (!stops.isEmpty())
        stops.first()->setFocus(Qt::PopupFocusReason);
    else
        m_popup->setFocus(Qt::PopupFocusReason);
}

void PopoverFocus::hidden()
{
    if (m_watching) {
        m_watching = false;
        qApp->removeEventFilter(this);
    }
    // Hidden with the focus inside: back to the opener (before Qt hands it to the next control).
    if (inside(QApplication::focusWidget()))
        if (QWidget* opener = m_opener ? m_opener() : nullptr; opener && opener->isVisible())
            opener->setFocus(Qt::PopupFocusReason);
}

void PopoverFocus::requestDismiss()
{
    if (m_dismissing || !m_popup || !m_popup->isVisible())
        return;
    m_dismissing = true;
    if (m_dismiss)
        m_dismiss();
}

void PopoverFocus::focusChanged(QWidget*, QWidget* now)
{
    // Only a move within the popup's own window dismisses it: another window
    // taking the focus for a moment (a notification, a dialog) leaves it open.
    // A press gives the focus before it is delivered: the press itself decides (on the opener
    // it must not reopen what it closes).
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        return;
    if (m_outside == Outside::dismisses && m_watching && now && !inside(now) && m_popup
        && now->window() == m_popup->window())
        requestDismiss();
}

bool PopoverFocus::keyPress(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (key->key() == Qt::Key_Escape && mods == Qt::NoModifier) {
        requestDismiss();
        return true;
    }
    const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
    const bool backward = key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
    if ((!forward && !backward) || mods != Qt::NoModifier)
        return false;
    const QList<QWidget*> stops = tabStops(m_popup);
    QWidget* focus = QApplication::focusWidget();
    if (forward && (stops.isEmpty() || focus == stops.last())) {
        // On to the control after the opener, as if the popup sat right after it (asked for
        // after the dismissal, which may have made the opener anew).
        requestDismiss();
        QWidget* opener = m_opener ? m_opener() : nullptr;
        QWidget* next = nullptr;
        if (opener) {
            const QWidget* window = opener->window();
            for (QWidget* w = opener->nextInFocusChain(); w && w != opener; w = w->nextInFocusChain())
                if (!inside(w) && tabbable(w, window)) {
                    next = w;
                    break;
                }
        }
        if (next)
            next->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (backward && (stops.isEmpty() || focus == stops.first())) {
        requestDismiss();
        QWidget* opener = m_opener ? m_opener() : nullptr;
        if (opener && opener->isVisible())
            opener->setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool PopoverFocus::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_popup) {
        if (event->type() == QEvent::Show)
            shown();
        else if (event->type() == QEvent::Hide)
            hidden();
        return false;
    }
    if (!m_watching || !watched->isWidgetType() || !m_popup)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Escape belongs to the popup while it has the focus, not to a window shortcut.
        if (inside(widget) && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::KeyPress:
        if (widget == QApplication::focusWidget() && inside(widget))
            return keyPress(event);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (m_outside == Outside::ownerHandles || inside(widget))
            return false;
        QWidget* opener = m_opener ? m_opener() : nullptr;
        const bool onOpener = opener && (widget == opener || opener->isAncestorOf(widget));
        requestDismiss();
        if (onOpener) {
            // The press that closes it must not open it again on release.
            new SwallowRelease(widget);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}
