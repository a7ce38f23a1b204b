#pragma once

#include "Data/LocalStore/Schema/SDSchemaV3.h"

// Version 4 indexes the tasks by section and place in it: the first and last
// place of a section, where a new task goes, are read without walking the
// section's tasks.
namespace SDSchemaV4 {

inline constexpr SDSchemaV1::Version versionIdentifier{4, 0, 0};
inline constexpr int storeVersion = 4;

// The step from version 3.
MigrationStage fromV3();

} // namespace SDSchemaV4
