/*
 * Widens the outbox table in the step from version 4 to 5.
 */
#include "Data/LocalStore/Schema/SDSchemaV5.h"

namespace SDSchemaV5 {

MigrationStage fromV4()
{
    return MigrationStage{SDSchemaV4::storeVersion, storeVersion, [](sql::Connection& connection) {
                              // SQLite needs these defaults to add NOT NULL columns; existing rows
                              // read them.
                              connection.exec(R"sql(
ALTER TABLE "CloudOutbox" ADD COLUMN "increments" TEXT NOT NULL DEFAULT '{}';
ALTER TABLE "CloudOutbox" ADD COLUMN "groupID" INTEGER NOT NULL DEFAULT 0;
)sql");
                          }};
}

} // namespace SDSchemaV5
