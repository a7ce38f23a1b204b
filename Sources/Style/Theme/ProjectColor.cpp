/*
 * Chooses a project's colour: a base project with one of three known ids takes it from a fresh
 * template, others from their stored hex.
 */
#include "Style/Theme/ProjectColor.h"

#include "Style/Theme/Theme.h"

#include <VelCore/Models/Project.h>

namespace Theme {

QColor projectColor(const Project& project)
{
    if (project.baseProject
        && (project.id == Project::inboxID || project.id == Project::completedID || project.id == Project::deletedID))
        return colorFromHex(Project::fromBaseProjectID(project.id).color);
    return colorFromHex(project.color);
}

} // namespace Theme
