#pragma once

#include "Data/LocalStore/Schema/SDSchemaV1.h"

#include <QString>

// Where a store lives and which schema plan opens it.
struct ModelConfiguration {
    // The file of the store; ignored when the store is in memory.
    QString path;
    bool isStoredInMemoryOnly = false;
    MigrationPlan plan = SDMigrationPlan::plan();

    // "velbin.sqlite" in the application-support folder.
    static QString defaultStorePath();
};
