#pragma once

#include "Data/LocalStore/Schema/Sqlite.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace SDSchemaV1 {

struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    bool operator==(const Version&) const = default;
    QString toString() const { return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch); }
};

inline constexpr Version versionIdentifier{1, 0, 0};
// The number kept in PRAGMA user_version for this schema.
inline constexpr int storeVersion = 1;

// The stored models of this version, in the schema's order.
QStringList models();

// The statements that create the tables and indexes of this version.
QByteArray createStatements();
// Runs them in an empty database.
void create(sql::Connection& connection);

} // namespace SDSchemaV1

// The ordered steps that bring a store from one schema version to the next.
struct MigrationStage {
    int fromVersion = 0;
    int toVersion = 0;
    std::function<void(sql::Connection&)> migrate;
};

struct MigrationPlan {
    // Creates the first schema in an empty database and gives its version.
    std::function<void(sql::Connection&)> createFirst;
    int firstVersion = 1;
    QList<MigrationStage> stages;

    int currentVersion() const { return stages.isEmpty() ? firstVersion : stages.last().toVersion; }
};

struct SDMigrationPlan {
    // The schema versions the plan knows, oldest first.
    static QList<SDSchemaV1::Version> schemas() { return {SDSchemaV1::versionIdentifier, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}; }
    // The program's plan: schema 1, then the cloud outbox (SDSchemaV2), the
    // tasks' date indexes (SDSchemaV3), their places in a section (SDSchemaV4)
    // and the outbox's counters and groups (SDSchemaV5).
    static MigrationPlan plan();
};
