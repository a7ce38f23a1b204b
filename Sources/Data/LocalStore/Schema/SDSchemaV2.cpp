/*
 * Adds the outbox table in a single migration step from version 1 to 2.
 */
#include "Data/LocalStore/Schema/SDSchemaV2.h"

namespace SDSchemaV2 {

MigrationStage fromV1()
{
    return MigrationStage{SDSchemaV1::storeVersion, storeVersion, [](sql::Connection& connection) {
                              // AUTOINCREMENT never hands out a used sequence number again, even
                              // after deletions, so sorting by it keeps insertion order.
                              connection.exec(R"sql(
CREATE TABLE "CloudOutbox" (
    "sequence" INTEGER PRIMARY KEY AUTOINCREMENT,
    "owner" TEXT NOT NULL,
    "kind" TEXT NOT NULL,
    "collection" TEXT NOT NULL,
    "documentID" TEXT NOT NULL,
    "fields" TEXT NOT NULL,
    "mask" TEXT NOT NULL DEFAULT '[]',
    "attempts" INTEGER NOT NULL DEFAULT 0
);
)sql");
                          }};
}

} // namespace SDSchemaV2
