#pragma once

#include "VelCore/Models/Project.h"

#include <QString>

// The records every local store holds of itself and never sends to the
// cloud: the "noArea" entry that groups the projects of no area, and the
// inbox, completed and deleted projects.
namespace builtin {

inline const QString noAreaID = QStringLiteral("noArea");

inline bool isBuiltInProject(const QString& id)
{
    return id == Project::inboxID || id == Project::completedID || id == Project::deletedID;
}

} // namespace builtin
