/*
 * Translates drag events over a row into actions for its store. The mime data shows whether the
 * drag carries task ids, and hovering also checks them against the known tasks; the drop itself
 * works from the shared drag keys, not from these ids.
 */
#include "Tasks/TaskDropDelegate.h"

#include "Models/SharedKeys.h"

#include <QMimeData>

const QString& TaskDropDelegate::mimeType()
{
    static const QString type = QStringLiteral("application/x-velbin-task-id");
    return type;
}

QMimeData* TaskDropDelegate::mimeData(const QString& taskID)
{
    // The object has no parent, so the caller takes ownership.
    auto* data = new QMimeData;
    data->setData(mimeType(), taskID.toUtf8());
    return data;
}

QStringList TaskDropDelegate::taskIDs(const QMimeData* data)
{
    if (!data || !data->hasFormat(mimeType()))
        return {};
    QStringList ids;
    // Ids are separated by line breaks; blank lines and surrounding spaces are dropped, so "a\n\n
    // b " yields a and b.
    for (const QByteArray& line : data->data(mimeType()).split('\n')) {
        const QString id = QString::fromUtf8(line).trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

bool TaskDropDelegate::performDrop(const QMimeData* data) const
{
    if (taskIDs(data).isEmpty())
        return false;
    m_store.send(TaskFeature::PerformDrop{}, arch::Animation::spring(500));
    return true;
}

void TaskDropDelegate::dropEntered(const QMimeData* data, QPointF position) const
{
    // A row never becomes the target of its own drag.
    if (m_store->draggedTasks->contains(m_store->id))
        return;
    reportKnownTasks(data, position);
}

bool TaskDropDelegate::dropUpdated(const QMimeData* data, QPointF position) const
{
    reportKnownTasks(data, position);
    return true;
}

void TaskDropDelegate::dropExited() const
{
    const QString id = m_store->id;
    TaskFeature::taskDropDestinationKey().withLock([&](QString& destination) {
        // The next row may have become the target before this one hears of the exit. Clearing
        // without the comparison would wipe that newer target.
        if (destination == id)
            destination.clear();
    });
}

void TaskDropDelegate::reportKnownTasks(const QMimeData* data, QPointF position) const
{
    const auto tasks = SharedKey::allTasks().value();
    for (const QString& id : taskIDs(data))
        if (tasks.contains(id))
            m_store.send(TaskFeature::DropEntered{position}, arch::Animation::spring(150));
}
