#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

// Keyboard and pointer manners of a popup drawn inside its window (a child
// widget that its owner shows and hides), so that it stays in the window's
// accessibility tree and in reach of Tab, unlike a Qt::Popup window:
// - when it shows, the focus moves to its first control;
// - Escape asks the owner to dismiss it, and so do a press outside it and the
//   focus moving elsewhere in its window, unless the owner handles those
//   itself (a press on the opener only closes it, it does not reopen it);
// - Tab past its last control goes on to the control after the opener,
//   Shift+Tab before its first goes back to the opener;
// - when it hides with the focus inside, the focus goes back to the opener.
class PopoverFocus : public QObject {
public:
    enum class Outside { dismisses, ownerHandles };
    // `opener` is asked each time: a view that rebuilds its rows gives the current one.
    PopoverFocus(QWidget* popup, std::function<QWidget*()> opener, std::function<void()> dismiss,
                 Outside outside = Outside::dismisses);
    ~PopoverFocus() override;

    // The popup's controls that Tab stops at, in Tab order.
    static QList<QWidget*> tabStops(QWidget* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void shown();
    void hidden();
    void requestDismiss();
    bool inside(const QWidget* widget) const;
    bool keyPress(QEvent* event);
    void focusChanged(QWidget* old, QWidget* now);

    QPointer<QWidget> m_popup;
    std::function<QWidget*()> m_opener;
    std::function<void()> m_dismiss;
    Outside m_outside;
    bool m_watching = false;
    bool m_dismissing = false;
};
