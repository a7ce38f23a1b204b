#pragma once

#include "Arch/Store.h"
#include "Tasks/TaskFeature.h"

#include <QPointF>
#include <QStringList>

class QMimeData;

// Makes a task row a drop target for dragged tasks: hovering sends
// `dropEntered(position:)`, a release `performDrop`. It decides nothing about
// the order itself and needs no window: its callbacks take the dropped data
// and the pointer position in the row.
class TaskDropDelegate {
public:
    // The project's own type of a dragged task id.
    static const QString& mimeType();
    static QMimeData* mimeData(const QString& taskID);
    // The task ids readable from the data (none for foreign or empty data).
    static QStringList taskIDs(const QMimeData* data);

    explicit TaskDropDelegate(arch::Store<TaskFeature> store) : m_store(std::move(store)) {}

    // True when the data can be dropped here at all.
    bool canAccept(const QMimeData* data) const { return !taskIDs(data).isEmpty(); }
    // Refused (false, nothing sent) when no task id can be read from the data.
    bool performDrop(const QMimeData* data) const;
    void dropEntered(const QMimeData* data, QPointF position) const;
    // A move is always proposed; a known task also reports the position.
    bool dropUpdated(const QMimeData* data, QPointF position) const;
    // The pointer left the row: it is no longer the target.
    void dropExited() const;

private:
    void reportKnownTasks(const QMimeData* data, QPointF position) const;

    arch::Store<TaskFeature> m_store;
};
