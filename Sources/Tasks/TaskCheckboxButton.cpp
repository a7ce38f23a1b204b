/*
 * Draws a task's checkbox, animates its press and passes clicks to the action given at
 * construction. A click does not flip the box by itself: the owner answers it through setDone,
 * which renames the box, tells assistive tools and repaints. Pressing and releasing drive one
 * animation whose value lands in m_scale, and paintEvent reads that together with the done state
 * and the colours. The accessible interface reads the same done state and sends its actions
 * through click(), so they take the same path as the mouse.
 */
#include "Tasks/TaskCheckboxButton.h"

#include "Components/Base/AccessibleRole.h"
#include "Style/Icons/SymbolIcons.h"
#include "Tasks/RowPaintCache.h"
#include "Style/Theme/Theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStringBuilder>

namespace {

// A check box to assistive tools, checked while the task is done; pressing or toggling it
// clicks the box.
class CheckboxAccessible : public QAccessibleWidget {
public:
    explicit CheckboxAccessible(TaskCheckboxButton* box) : QAccessibleWidget(box, QAccessible::CheckBox) {}
    QAccessible::State state() const override
    {
        // The base state keeps focus, enabled and similar flags; the two check flags are added on
        // top because the button is not made checkable in Qt's sense.
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = static_cast<TaskCheckboxButton*>(widget())->done();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() || name == toggleAction())
            static_cast<TaskCheckboxButton*>(widget())->click();
    }
};

QAccessibleInterface* checkboxAccessibleFactory(const QString&, QObject* object)
{
    if (auto* box = qobject_cast<TaskCheckboxButton*>(object))
        return new CheckboxAccessible(box);
    // Qt asks its installed factories about objects of other classes too; null leaves those to the
    // next one.
    return nullptr;
}

} // namespace

TaskCheckboxButton::TaskCheckboxButton(std::function<void()> action, QColor color, bool done, QWidget* parent)
    : QAbstractButton(parent), m_action(std::move(action)), m_color(color)
{
    // The static initialiser runs once, with the first box built, so later boxes add no further
    // factory.
    static const bool factoryInstalled = (QAccessible::installFactory(checkboxAccessibleFactory), true);
    (void)factoryInstalled;
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    // A press or release takes 200 ms even when it starts from a half-shrunk box.
    m_press.setDuration(200);
    m_press.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_scale = v.toDouble();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animateScale(0.75); });
    connect(this, &QAbstractButton::released, this, [this] { animateScale(1.0); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    // setDone returns early when nothing changes. Starting from the opposite value forces it
    // through, so a new box gets its accessible name and description.
    m_done = !done;
    setDone(done);
}

void TaskCheckboxButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TaskCheckboxButton::setDone(bool done)
{
    if (m_done == done)
        return;
    m_done = done;
    name();
    if (QAccessible::isActive()) {
        // The event's flags say which part of the state changed, not its new value; tools read
        // that from state(), so m_done has to be set before this point.
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void TaskCheckboxButton::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    name();
}

void TaskCheckboxButton::name()
{
    // Every row has one: the title tells them apart.
    if (m_title.isEmpty())
        AccessibleRole::setName(this, m_done ? tr("Mark as incomplete") : tr("Mark as completed"));
    else
        AccessibleRole::setName(this, m_done ? tr("Mark %1 as incomplete").arg(m_title) : tr("Mark %1 as completed").arg(m_title));
    AccessibleRole::setDescription(this, m_done ? tr("Completed") : tr("Not completed"));
}

void TaskCheckboxButton::animateScale(double to)
{
    // Starting from the current scale avoids a jump: a box released at 0.85 on its way to 0.75
    // grows back from 0.85.
    m_press.stop();
    m_press.setStartValue(m_scale);
    m_press.setEndValue(to);
    m_press.start();
}

void TaskCheckboxButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // 2 points of padding on top, then the 14-point box.
    const QRectF box(0, 2, 14, 14);
    const QColor accent = Theme::customAccent();
    const QColor edge = m_done ? accent : Theme::withOpacity(m_color, 0.5);
    const QColor mark = m_done ? Theme::customBackground() : QColor();
    // The key has to hold whatever changes the drawing, or a stale pixmap would be shown. The
    // scale is rounded to millionths, so 0.75 becomes 750000, and the fill and mark colours are 0
    // while the task is not done because neither is drawn then.
    const QString look = u"box/" % QString::number(qRound64(m_scale * 1e6)) % u'/' % QString::number(edge.rgba(), 16) % u'/'
                         % QString::number(m_done ? accent.rgba() : 0u, 16) % u'/'
                         % QString::number(m_done ? mark.rgba() : 0u, 16);
    auto scaled = [&](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Scaling about the centre (7, 9) keeps the box in place: at 0.75 it is 10.5 wide and
        // starts at x = 1.75.
        painter.translate(box.center());
        painter.scale(m_scale, m_scale);
        painter.translate(-box.center());
    };
    RowPaintCache::paint(p, QPointF(0, 0), size(), look, [&](QPainter& painter) {
        scaled(painter);
        if (m_done) {
            QPainterPath fill;
            fill.addRoundedRect(box, 5, 5);
            painter.fillPath(fill, accent);
            SymbolIcons::paint(painter, QRectF(box.center() - QPointF(4, 4), QSizeF(8, 8)), QStringLiteral("checkmark"),
                               mark, 10);
        }
        QPen pen(edge, 1.25);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half of the 1.25 pen is 0.625, so an inset of 0.75 keeps the stroke 0.125 inside the
        // box.
        painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    });
    // The cached drawing applied the scale to its own painter. The focus ring is drawn directly,
    // outside the key, and needs the same transform to shrink with the box.
    scaled(p);
    if (hasFocus()) {
        p.setPen(QPen(Theme::customAccent(), 1));
        p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 6, 6);
    }
}
