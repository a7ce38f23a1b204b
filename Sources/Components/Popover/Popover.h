#pragma once

#include <QFrame>
#include <QPointer>

class PopoverFocus;

// A popover: a raised card inside its anchor's window, beside the anchor. It
// is a child of that window rather than a Qt::Popup window, so assistive
// tools see it in the window's tree and Tab reaches it; PopoverFocus gives it
// a popup's manners (focus moved in on opening, Escape and a press outside
// close it, the focus comes back to the anchor). Deleted when closed.
class Popover : public QFrame {
public:
    Popover(QWidget* anchor, const QString& accessibleName);

    // Shows it with its top-left corner at `offset` from the anchor's, moved
    // as little as needed to stay inside the window.
    void popUp(QPoint offset);

    QWidget* anchor() const { return m_anchor; }

private:
    QPointer<QWidget> m_anchor;
    PopoverFocus* m_focus = nullptr;
};
