#pragma once

#include "Data/LocalStore/Schema/SDSchemaV2.h"

// Version 3 indexes the tasks by start date and by deadline: the tasks of a
// few days are read without walking every stored task.
namespace SDSchemaV3 {

inline constexpr SDSchemaV1::Version versionIdentifier{3, 0, 0};
inline constexpr int storeVersion = 3;

// The step from version 2.
MigrationStage fromV2();

} // namespace SDSchemaV3
