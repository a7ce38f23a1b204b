#pragma once

#include "Data/LocalStore/Schema/SDSchemaV2.h"

// Version 3 indexes the tasks by start date, deadline and reminder: the
// tasks of a few days, and those reminded ahead, are read without walking
// every stored task.
namespace SDSchemaV3 {

inline constexpr SDSchemaV1::Version versionIdentifier{3, 0, 0};
inline constexpr int storeVersion = 3;

// The step from version 2.
MigrationStage fromV2();

} // namespace SDSchemaV3
