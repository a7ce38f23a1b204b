/*
 * Keeps one overlay widget that is moved into whichever control gains focus by keyboard and draws
 * a ring there. An application-wide event filter remembers whether a navigation key or a click
 * came last, and the focus change signal then decides whether to show the ring. The same filter
 * repositions the overlay when its target moves, resizes or gains children.
 */
#include "Components/Base/FocusRing.h"

#include "Style/Theme/Theme.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPen>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

bool ownRing(const QWidget* widget)
{
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget)
        || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget)
        || widget->property("drawsFocusRing").toBool();
}

// Drawn over the focused control and its children; clicks go through.
class RingOverlay : public QWidget {
public:
    RingOverlay()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::customAccent(), 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset keeps the 1.5-wide stroke inside the widget. The radius is at most half the
        // height: a control 12 high leaves a ring 10 high with radius 5, while one 40 high gets 8.
        const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);
        const double radius = qMin(8.0, ring.height() / 2.0);
        painter.drawRoundedRect(ring, radius, radius);
    }
};

class Ring : public QObject {
public:
    Ring()
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { follow(now); });
        // What moved the focus: Qt also gives a window's first control the
        // focus "by Tab" when it is shown, which is no keyboard of the user's.
        qApp->installEventFilter(this);
    }

    bool drawnOver(const QWidget* widget) const
    {
        // The parent is checked too, and isVisible is false when an enclosing widget is hidden, so
        // this answers for what is really shown.
        return widget && m_target == widget && m_overlay && m_overlay->parentWidget() == widget
            && m_overlay->isVisible();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_Left:
            case Qt::Key_Right:
                // The filter sees the key before the focused widget does, so the flag is already
                // set when the key moves the focus.
                m_byKeyboard = true;
                break;
            default:
                break;
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A click removes the ring even when the focus stays where it is, which would emit no
            // focusChanged.
            if (m_byKeyboard) {
                m_byKeyboard = false;
                follow(QApplication::focusWidget());
            }
            break;
        default:
            break;
        }
        if (watched == m_target) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            // A new child is stacked above its siblings and would cover the ring; place raises the
            // overlay again.
            case QEvent::ChildAdded:
            case QEvent::Show:
                place();
                break;
            default:
                break;
            }
        }
        // The filter only observes, so every event continues to its receiver.
        return false;
    }

private:
    void follow(QWidget* now)
    {
        m_target = nullptr;
        if (m_overlay)
            m_overlay->hide();
        if (!now || ownRing(now) || !m_byKeyboard || !now->window()->testAttribute(Qt::WA_KeyboardFocusChange))
            return;
        // The overlay is a child of its target and is destroyed with it. The QPointer then turns
        // null and a new overlay is made here.
        if (!m_overlay)
            m_overlay = new RingOverlay;
        m_target = now;
        m_overlay->setParent(now);
        place();
        // setParent hides a widget, so it has to be shown again after each move.
        m_overlay->show();
    }

    // Around the part that shows: a scrolled grid has no edge in view otherwise.
    void place()
    {
        if (!m_target || !m_overlay)
            return;
        // The target's rectangle cut by each enclosing widget's, as far as the window.
        QRect area = m_target->rect();
        QPoint offset;
        // Each step translates the parent's rectangle into the target's coordinates. A target 200
        // high at y = -30 in a parent 100 high has offset -30, so the parent spans 30 to 129 there
        // and the ring encloses just that part. If nothing is in view, the full rectangle is used.
        for (const QWidget* w = m_target; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
            offset += w->pos();
            area &= w->parentWidget()->rect().translated(-offset);
        }
        m_overlay->setGeometry(area.isEmpty() ? m_target->rect() : area);
        m_overlay->raise();
    }

    QPointer<QWidget> m_target;
    QPointer<RingOverlay> m_overlay;
    // A key moved the focus since the last click.
    bool m_byKeyboard = false;
};

// Turns null when the application deletes the object, after which drawnOver answers false.
QPointer<Ring> ring;

} // namespace

void FocusRing::install()
{
    // The application object must exist by now, since Ring connects to it and filters its events.
    if (!ring) {
        ring = new Ring;
        ring->setParent(qApp); // lives as long as the application
    }
}

bool FocusRing::drawnOver(const QWidget* widget)
{
    return ring && ring->drawnOver(widget);
}
