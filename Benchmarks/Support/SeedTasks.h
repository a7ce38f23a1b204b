#pragma once

#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/StoreOps.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"

#include "VelCore/Models/TaskDo.h"

#include <QList>

// Writes the tasks straight into the store in one transaction, with no
// outbox rows: a benchmark's seeding is not what it measures.
inline void seedTasks(ModelActorDatabase& database, const QList<TaskDo>& tasks)
{
    database
        .run<void>([tasks](sql::Connection& c) {
            sql::transaction(c, [&] {
                for (const TaskDo& t : tasks)
                    storeops::insert(c, SDSchemaV1::SDTaskDo(t));
            });
        })
        .waitForFinished();
}
