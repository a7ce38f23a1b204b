#include "Tasks/TaskRowFocus.h"

#include "Models/SharedKeys.h"
#include "Tasks/LazyTaskRows.h"
#include "Tasks/TaskCheckboxButton.h"
#include "Tasks/TaskView.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVariant>

namespace {
const char* const kProperty = "velbinTaskRowFocus";
}

TaskRowFocus::Run TaskRowFocus::run(LazyTaskRows* rows)
{
    return {rows, &rows->tasks(), [rows](const QString& taskId) { return rows->row(taskId); }};
}

TaskRowFocus::TaskRowFocus(QWidget* list, std::function<QList<Run>()> runs)
    : QObject(list), m_runs(std::move(runs))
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
    if (!m_keyboardOn.isEmpty() && row->store()->id == m_keyboardOn) {
        // Placed by its list first.
        const QPointer<TaskView> made = row;
        QTimer::singleShot(0, this, [this, made] {
            if (!made || made->store()->id != m_keyboardOn)
                return;
            m_keyboardOn.clear();
            auto* list = qobject_cast<QWidget*>(parent());
            // Moved on since (a click, Tab): the keyboard stays where the user put it.
            if (list && list->isVisible() && QApplication::focusWidget() == m_focusWhileAway)
                focus(made);
        });
    }
    row->checkbox()->setFocusPolicy(Qt::NoFocus);
    row->checkbox()->installEventFilter(this);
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
    // Its row gone (its task left the list or moved in it), another row takes the stop once the list settles.
    connect(row, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, [this] { replaceGone(); }); });
}

TaskView* TaskRowFocus::rowOf(const QString& taskId) const
{
    for (const Run& run : m_runs())
        for (const TaskDo& task : *run.tasks)
            if (task.id == taskId)
                return run.row(taskId);
    return nullptr;
}

void TaskRowFocus::replaceGone()
{
    if (m_current || m_replacing || !m_runs)
        return;
    m_replacing = true;
    // A task not yet in its new group keeps its claim: the row made for it there takes the keyboard.
    TaskView* moved = m_keyboardOn.isEmpty() ? nullptr : rowOf(m_keyboardOn);
    if (moved)
        m_keyboardOn.clear();
    TaskView* first = nullptr;
    if (!moved)
        for (const Run& run : m_runs())
            if (!run.tasks->isEmpty() && (first = run.row(run.tasks->first().id)))
                break;
    m_replacing = false;
    if (m_current)
        return;
    auto* list = qobject_cast<QWidget*>(parent());
    if (moved && list && list->isVisible())
        focus(moved);
    else if (first)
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

TaskView* TaskRowFocus::step(const TaskView* from, bool up) const
{
    const QList<Run> runs = m_runs();
    qsizetype run = -1;
    for (qsizetype r = 0; r < runs.size() && run < 0; ++r)
        if (runs.at(r).holder && runs.at(r).holder->isAncestorOf(from))
            run = r;
    if (run < 0)
        return nullptr;
    const QList<TaskDo>& tasks = *runs.at(run).tasks;
    qsizetype index = -1;
    for (qsizetype i = 0; i < tasks.size() && index < 0; ++i)
        if (tasks.at(i).id == from->store()->id)
            index = i;
    if (index >= 0 && (up ? index > 0 : index + 1 < tasks.size()))
        return runs.at(run).row(tasks.at(up ? index - 1 : index + 1).id);
    // Over the runs' edges; none past either end.
    for (qsizetype r = run + (up ? -1 : 1); r >= 0 && r < runs.size(); r += up ? -1 : 1) {
        const QList<TaskDo>& other = *runs.at(r).tasks;
        if (!other.isEmpty())
            if (TaskView* to = runs.at(r).row((up ? other.last() : other.first()).id))
                return to;
    }
    return nullptr;
}

bool TaskRowFocus::eventFilter(QObject* watched, QEvent* event)
{
    auto* part = qobject_cast<QWidget*>(watched);
    auto* row = part ? qobject_cast<TaskView*>(part->parentWidget()) : nullptr;
    if (!row)
        for (QWidget* w = part; w && !row; w = w->parentWidget())
            row = qobject_cast<TaskView*>(w);
    if (!row)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // However the row got the keyboard (a click, the arrows), it is the current one.
        m_keyboardOn.clear();
        setCurrent(row);
        break;
    case QEvent::Hide:
        // Hidden with the keyboard on it: its task may come back in a row made elsewhere in the
        // list, which takes the keyboard back from wherever it fell (the hidden row may go later).
        if (part->hasFocus()) {
            m_keyboardOn = row->store()->id;
            QTimer::singleShot(0, this, [this] { m_focusWhileAway = QApplication::focusWidget(); });
        }
        break;
    case QEvent::ShortcutOverride: {
        // The arrows move in the list before any of the window's shortcuts (the planner's Left
        // and Right page through days): Up and Down along it, Right into a box, Left back.
        auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        const bool frame = part == row->rowFrame();
        if (plain
            && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down
                || (frame && key->key() == Qt::Key_Right && row->checkbox()->isVisible())
                || (part == row->checkbox() && key->key() == Qt::Key_Left)))
            event->accept();
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((!up && key->key() != Qt::Key_Down) || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        if (TaskView* to = step(row, up)) {
            // A picked row hands its pick on to the row the keyboard goes to: the two stay one.
            const QStringList picked = SharedKey::selectedTasks().value();
            focus(to);
            if (picked == QStringList{row->store()->id})
                to->store().send(TaskFeature::TaskTapped{to->store()->id, true}, arch::Animation::spring(150));
        }
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
