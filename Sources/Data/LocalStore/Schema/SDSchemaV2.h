#pragma once

#include "Data/LocalStore/Schema/SDSchemaV1.h"

// Version 2 adds the cloud outbox: the writes to the document database that
// the server has not yet accepted, in the order they were made.
namespace SDSchemaV2 {

inline constexpr SDSchemaV1::Version versionIdentifier{2, 0, 0};
inline constexpr int storeVersion = 2;

// The step from version 1.
MigrationStage fromV1();

} // namespace SDSchemaV2
