#include "Data/LocalStore/Schema/SDSchemaV4.h"

#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/TableDefinition.h"

namespace SDSchemaV4 {

MigrationStage fromV3()
{
    return MigrationStage{SDSchemaV3::storeVersion, storeVersion, [](sql::Connection& connection) {
                              using SDSchemaV1::SDTaskDo;
                              // The section's index widens to its places; every look-up by
                              // section alone still goes through it.
                              const QByteArray script = "DROP INDEX IF EXISTS \"SDTaskDo_sectionID\";\n"
                                                        + stored::createIndex(&SDTaskDo::sectionID, &SDTaskDo::index)
                                                        + ";\n";
                              connection.exec(script.constData());
                          }};
}

} // namespace SDSchemaV4
