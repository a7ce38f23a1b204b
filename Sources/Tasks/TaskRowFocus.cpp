#include "Tasks/TaskRowFocus.h"

#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskView.h"

#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>

namespace {
const char* const kProperty = "velbinTaskRowFocus";
}

TaskRowFocus::TaskRowFocus(QWidget* list, std::function<TaskView*()> firstRow)
    : QObject(list), m_firstRow(std::move(firstRow))
{
    list->setProperty(kProperty, QVariant::fromValue<QObject*>(this));
}

TaskRowFocus* TaskRowFocus::of(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (const QVariant value = w->property(kProperty); value.isValid())
            return qobject_cast<TaskRowFocus*>(value.value<QObject*>());
    return nullptr;
}

void TaskRowFocus::adopt(TaskView* row)
{
    row->checkbox()->setFocusPolicy(Qt::NoFocus);
    row->rowFrame()->setFocusPolicy(Qt::ClickFocus);
    row->rowFrame()->installEventFilter(this);
    // The first row of the list takes the stop, once the list has placed its rows (a row made
    // now may be one made to measure its shape, anywhere in the list).
    if (!m_current && !m_pending) {
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            replaceGone();
        });
    }
}

void TaskRowFocus::setCurrent(TaskView* row)
{
    if (m_current == row)
        return;
    if (m_current) {
        m_current->rowFrame()->setFocusPolicy(Qt::ClickFocus);
        disconnect(m_current, &QObject::destroyed, this, nullptr);
    }
    m_current = row;
    if (!row)
        return;
    row->rowFrame()->setFocusPolicy(Qt::StrongFocus);
    // Its row gone (its task left the list), another row takes the stop once the list settles.
    connect(row, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { replaceGone(); }); });
}

void TaskRowFocus::replaceGone()
{
    if (m_current || m_replacing || !m_firstRow)
        return;
    m_replacing = true;
    TaskView* first = m_firstRow();
    m_replacing = false;
    if (first && !m_current)
        setCurrent(first);
}

void TaskRowFocus::focus(TaskView* row)
{
    if (!row)
        return;
    setCurrent(row);
    row->rowFrame()->setFocus(Qt::OtherFocusReason);
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(row->rowFrame(), 0, 8);
            break;
        }
}

bool TaskRowFocus::eventFilter(QObject* watched, QEvent* event)
{
    // However the row got the keyboard (a click, the arrows), it is the current one.
    if (event->type() == QEvent::FocusIn)
        if (auto* frame = qobject_cast<QWidget*>(watched))
            if (auto* row = qobject_cast<TaskView*>(frame->parentWidget()))
                setCurrent(row);
    return QObject::eventFilter(watched, event);
}
