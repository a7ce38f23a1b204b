#include "Tasks/TaskListModel.h"

#include "Utilities/AccessibilityHelper.h"

#include <QSet>

#include <algorithm>

TaskListModel::TaskListModel(QObject* parent) : QAbstractListModel(parent) {}

int TaskListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_tasks.size());
}

int TaskListModel::rowOf(const QString& taskId) const
{
    return m_rows.value(taskId, -1);
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled
        | Qt::ItemIsDropEnabled;
}

QVariant TaskListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_tasks.size())
        return {};
    const TaskDo& task = m_tasks.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return task.title.isEmpty() ? tr("New Task") : task.title;
    case Qt::AccessibleDescriptionRole:
        return AccessibilityHelper::taskLabel(task);
    case Qt::CheckStateRole:
        return task.done ? Qt::Checked : Qt::Unchecked;
    case TaskRole:
        return QVariant::fromValue(task);
    case IdRole:
        return task.id;
    default:
        return {};
    }
}

void TaskListModel::reindex(qsizetype from)
{
    for (qsizetype i = from; i < m_tasks.size(); ++i)
        m_rows.insert(m_tasks.at(i).id, int(i));
}

void TaskListModel::setTasks(QList<TaskDo> tasks)
{
    // The tasks kept in order at either end: a write touches a few rows in one place.
    const qsizetype before = m_tasks.size();
    const qsizetype after = tasks.size();
    qsizetype head = 0;
    while (head < before && head < after && tasks.at(head).id == m_tasks.at(head).id)
        ++head;
    qsizetype tail = 0;
    while (tail < before - head && tail < after - head
           && tasks.at(after - 1 - tail).id == m_tasks.at(before - 1 - tail).id)
        ++tail;

    QHash<QString, qsizetype> wanted; // the new place of each task of the changed run
    for (qsizetype i = head; i < after - tail; ++i)
        wanted.insert(tasks.at(i).id, i);

    // Rows whose task left, in runs from the bottom up.
    for (qsizetype i = before - tail - 1; i >= head;) {
        if (wanted.contains(m_tasks.at(i).id)) {
            --i;
            continue;
        }
        qsizetype first = i;
        while (first - 1 >= head && !wanted.contains(m_tasks.at(first - 1).id))
            --first;
        beginRemoveRows({}, int(first), int(i));
        for (qsizetype k = first; k <= i; ++k)
            m_rows.remove(m_tasks.at(k).id);
        m_tasks.remove(first, i - first + 1);
        endRemoveRows();
        i = first - 1;
    }
    if (m_tasks.size() != before)
        reindex(head);
    qsizetype keptEnd = m_tasks.size() - tail; // the run of kept tasks is [head, keptEnd)

    // Kept tasks that stand out of order move, the fewest: those off the longest run already in order.
    std::vector<qsizetype> target; // each kept row's new place
    for (qsizetype i = head; i < keptEnd; ++i)
        target.push_back(wanted.value(m_tasks.at(i).id));
    std::vector<qsizetype> tails;    // the smallest last place of an ordered run of each length
    std::vector<qsizetype> tailAt;   // that run's last element
    std::vector<qsizetype> previous(target.size(), -1);
    for (qsizetype i = 0; i < qsizetype(target.size()); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), target[i]) - tails.begin();
        if (at > 0)
            previous[i] = tailAt[at - 1];
        if (at == qsizetype(tails.size())) {
            tails.push_back(target[i]);
            tailAt.push_back(i);
        } else {
            tails[at] = target[i];
            tailAt[at] = i;
        }
    }
    QSet<QString> stays;
    for (qsizetype i = tailAt.empty() ? -1 : tailAt.back(); i >= 0; i = previous[i])
        stays.insert(m_tasks.at(head + i).id);
    if (qsizetype(stays.size()) != qsizetype(target.size())) {
        // Each moving task goes just after the kept task before it in the new order.
        QString predecessor;
        QList<QString> order; // the kept tasks in their new order
        for (qsizetype i = head; i < after - tail; ++i)
            if (m_rows.contains(tasks.at(i).id))
                order.append(tasks.at(i).id);
        for (const QString& id : std::as_const(order)) {
            if (!stays.contains(id)) {
                const int from = m_rows.value(id);
                int to = predecessor.isEmpty() ? int(head) : m_rows.value(predecessor) + 1;
                if (from != to && from + 1 != to) {
                    beginMoveRows({}, from, from, {}, to);
                    TaskDo moving = m_tasks.takeAt(from);
                    m_tasks.insert(to > from ? to - 1 : to, std::move(moving));
                    endMoveRows();
                    reindex(std::min(from, to > from ? to - 1 : to));
                }
            }
            predecessor = id;
        }
    }

    // New tasks, in runs from the top down: every task above a run is in place by then.
    for (qsizetype i = head; i < after - tail;) {
        if (m_rows.contains(tasks.at(i).id) && m_rows.value(tasks.at(i).id) == i) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < after - tail && !m_rows.contains(tasks.at(last + 1).id))
            ++last;
        beginInsertRows({}, int(i), int(last));
        for (qsizetype k = i; k <= last; ++k)
            m_tasks.insert(k, tasks.at(k));
        reindex(i);
        endInsertRows();
        i = last + 1;
    }
    keptEnd = m_tasks.size();

    // The rows that stayed take their task's new value, told in runs.
    for (qsizetype i = 0; i < keptEnd;) {
        if (m_tasks.at(i) == tasks.at(i)) {
            ++i;
            continue;
        }
        qsizetype last = i;
        while (last + 1 < keptEnd && !(m_tasks.at(last + 1) == tasks.at(last + 1)))
            ++last;
        for (qsizetype k = i; k <= last; ++k)
            m_tasks[k] = tasks.at(k);
        emit dataChanged(index(int(i)), index(int(last)));
        i = last + 1;
    }
    m_tasks = std::move(tasks); // the caller's list, shared rather than copied
    if (m_rows.size() != m_tasks.size()) {
        m_rows.clear();
        reindex(0);
    }
}
