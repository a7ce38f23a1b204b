/*
 * Builds three single-column task indexes in one migration step from version 2 to 3.
 */
#include "Data/LocalStore/Schema/SDSchemaV3.h"

#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/TableDefinition.h"

namespace SDSchemaV3 {

MigrationStage fromV2()
{
    return MigrationStage{SDSchemaV2::storeVersion, storeVersion, [](sql::Connection& connection) {
                              using SDSchemaV1::SDTaskDo;
                              // Member pointers tie the indexes to the record, so renaming a
                              // member breaks the build here. Each statement needs its own end
                              // mark to run in one script.
                              const QByteArray script = stored::createIndex(&SDTaskDo::startDate) + ";\n"
                                                        + stored::createIndex(&SDTaskDo::deadline) + ";\n"
                                                        + stored::createIndex(&SDTaskDo::reminder) + ";\n";
                              connection.exec(script.constData());
                          }};
}

} // namespace SDSchemaV3
