#pragma once

// Data shared by the store benchmarks: a scratch folder, ids and open tasks.

#include "Arch/BuiltinDependencies.h"
#include "VelCore/Models/TaskDo.h"

#include <qcoro/qcorotask.h>

#include <QTemporaryDir>

inline QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString uuid()
{
    static const auto make = arch::UUIDProvider::liveValue();
    return make();
}

// The i-th open task of a project, with text of a realistic length.
inline TaskDo benchTask(int i, const QString& project, int index)
{
    return TaskDo(TaskDo::Arguments{
        .coins = 1,
        .creationDate = Date(800000000.0 + i),
        .id = uuid(),
        .index = index,
        .isRepeating = false,
        .notes = QStringLiteral("Notes for task %1: call back, bring the papers, check twice.").arg(i),
        .priority = 1,
        .projectID = project,
        .sectionID = project,
        .startDate = Date(800000000.0 + i * 60.0),
        .title = QStringLiteral("Task %1 of the week").arg(i),
    });
}

template <typename T>
T wait(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}
