#pragma once

#include "Models/PetStore.h"
#include "Models/UserInfo.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace sql {
class Connection;
}

// What the cloud must see of one local change: each record goes to its
// collection's document, the removed ids' documents go (tasks, sections,
// projects and areas only while cloud sync is on; the built-in projects and
// the "noArea" entry never).
struct CloudWrites {
    QList<TaskDo> tasks;
    QStringList removedTasks;
    QList<ProjectSection> sections;
    QStringList removedSections;
    QList<Project> projects;
    QStringList removedProjects;
    QList<Area> areas;
    QStringList removedAreas;
    std::optional<PetStore> petStore;
    std::optional<UserInfo> userInfo;
};

// A local change, made on the store's thread inside a transaction; what the
// cloud must see of it, none when it changed nothing.
using CloudStep = std::function<std::optional<CloudWrites>(sql::Connection&)>;
