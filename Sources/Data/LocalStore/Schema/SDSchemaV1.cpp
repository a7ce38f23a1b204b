/*
 * Builds the SQL script of the first schema from the record types and runs it in a database, then
 * lists the migration stages that lead on from there. Each record's table text is followed by its
 * indexes. The plan only stores functions; no SQL runs until one of them is called.
 */
#include "Data/LocalStore/Schema/SDSchemaV1.h"
#include "Data/LocalStore/Schema/SDSchemaV2.h"
#include "Data/LocalStore/Schema/SDSchemaV3.h"
#include "Data/LocalStore/Schema/SDSchemaV5.h"

#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"
#include "Data/LocalStore/Schema/TableDefinition.h"

namespace SDSchemaV1 {

// Keeps the same order as the tables in createStatements().
QStringList models()
{
    return {QStringLiteral("SDArea"), QStringLiteral("SDPetStore"), QStringLiteral("SDProject"),
            QStringLiteral("SDProjectSection"), QStringLiteral("SDTaskDo"), QStringLiteral("SDUserInfo")};
}

namespace {

template <typename Model>
QByteArray table(std::initializer_list<QByteArray> indexes = {})
{
    // The helpers return statements without an end mark, so it is added here. A project gives
    // three statements: its table and two indexes.
    QByteArray sql = stored::createTable<Model>() + ";\n";
    for (const QByteArray& index : indexes)
        sql += index + ";\n";
    return sql;
}

} // namespace

// The tables of version 1 as they were shipped, from the version's records.
// Later versions change them only through migration stages; the schema tests
// hold this text, so a changed record list shows up there first.
QByteArray createStatements()
{
    using stored::createIndex;
    // The joint section index puts projectID first, so it can serve a look-up by project alone,
    // but not an efficient one by index alone.
    const QList<QByteArray> tables = {
        table<SDArea>({createIndex(&SDArea::index)}),
        table<SDPetStore>(),
        table<SDProject>({createIndex(&SDProject::index), createIndex(&SDProject::areaID)}),
        table<SDProjectSection>({createIndex(&SDProjectSection::projectID, &SDProjectSection::index)}),
        table<SDTaskDo>({createIndex(&SDTaskDo::sectionID), createIndex(&SDTaskDo::beforeDoneProjectID),
                         stored::createPartialIndex(&SDTaskDo::endDateIncludesTime, 1)}),
        table<SDUserInfo>(),
    };
    QByteArray script = "\n";
    // Every table but the first gets an extra line break, which leaves one blank line between the
    // blocks.
    for (qsizetype i = 0; i < tables.size(); ++i)
        script += (i ? "\n" : "") + tables.at(i);
    return script;
}

void create(sql::Connection& connection)
{
    // Opens no transaction itself, so a caller that wants all tables or none must begin one first.
    connection.exec(createStatements().constData());
}

} // namespace SDSchemaV1

MigrationPlan SDMigrationPlan::plan()
{
    // Stages must stay in ascending order: currentVersion() takes the last one's toVersion, here
    // 5. SDSchemaV4 is known here through the SDSchemaV5 header.
    MigrationPlan plan;
    plan.createFirst = SDSchemaV1::create;
    plan.firstVersion = SDSchemaV1::storeVersion;
    plan.stages.append(SDSchemaV2::fromV1());
    plan.stages.append(SDSchemaV3::fromV2());
    plan.stages.append(SDSchemaV4::fromV3());
    plan.stages.append(SDSchemaV5::fromV4());
    return plan;
}
