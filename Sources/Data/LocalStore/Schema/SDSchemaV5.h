#pragma once

#include "Data/LocalStore/Schema/SDSchemaV4.h"

// Version 5 gives the cloud outbox's rows the counters they add to and the
// group of rows they go with in one commit.
namespace SDSchemaV5 {

inline constexpr SDSchemaV1::Version versionIdentifier{5, 0, 0};
inline constexpr int storeVersion = 5;

// The step from version 4.
MigrationStage fromV4();

} // namespace SDSchemaV5
