/*
 * Paints the panel's ground and runs its delete row. The row doesn't change its own hover look:
 * entering and leaving are only reported through a callback, and the colours change once
 * setHovering() is called. A mouse release inside the row and the keyboard both end in the same
 * tap callback. The callbacks and the idle colour function are called unchecked, so each must be
 * set.
 */
#include "Components/Editor/EditorPanel.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Icons/SymbolIcons.h"
#include "Style/Theme/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

void EditorPanelBackground::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Theme::customBackground()); }

EditorDeleteButton::EditorDeleteButton(const QString& label, Look look, std::function<void(bool)> onHover,
                                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(label), m_look(std::move(look)), m_onHover(std::move(onHover)),
      m_onTap(std::move(onTap))
{
    setFixedHeight(m_look.height);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the row, but a click on it doesn't move the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    AccessibleRole::set(this, QAccessible::Button);
    setAccessibleName(label);
}

void EditorDeleteButton::setHovering(bool hovering)
{
    m_hovering = hovering;
    update();
}

void EditorDeleteButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel keeps the one-wide outline on whole pixels and inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(8.5, 0.5, -8.5, -0.5);
    if (m_hovering) {
        p.setPen(QPen(Theme::withOpacity(Theme::customRed(), 0.35), 1));
        p.drawRoundedRect(frame, m_look.cornerRadius, m_look.cornerRadius);
    }
    const QColor color = m_hovering ? Theme::customRed() : m_look.idleColor();
    SymbolIcons::paint(p, QRectF(frame.left() + 8, frame.center().y() - 7, 14, 14), QStringLiteral("xmark.bin"),
                       color, 14);
    p.setPen(color);
    p.drawText(frame.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

void EditorDeleteButton::enterEvent(QEnterEvent*) { m_onHover(true); }

void EditorDeleteButton::leaveEvent(QEvent*) { m_onHover(false); }

void EditorDeleteButton::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the row and released elsewhere deletes nothing.
    if (rect().contains(event->position().toPoint()))
        m_onTap();
}

void EditorDeleteButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
        m_onTap();
    else
        QWidget::keyPressEvent(event);
}
