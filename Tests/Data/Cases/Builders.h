/*
 * Builds store records with fixed field values, so a test spells out only the id, the place in a
 * list and whatever else it checks. Texts such as titles are derived from the id, so a mix-up of
 * two records shows when they are compared. Each call returns a new value and writes to no store;
 * the caller changes fields and saves it.
 */
#pragma once

#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

// Small builders of values for the store tests.
namespace Build {

// The project id also serves as the section id: task("t2", "P", 1) has projectID "P" and sectionID
// "P". A test that wants the task in a section must set sectionID afterwards.
inline TaskDo task(const QString& id, const QString& projectID = QStringLiteral("inbox"), qint64 index = 0)
{
    return TaskDo(TaskDo::Arguments{.coins = 1,
                                    .creationDate = Date(100.25),
                                    .id = id,
                                    .index = index,
                                    .isRepeating = false,
                                    .notes = QStringLiteral("notes of ") + id,
                                    .priority = 2,
                                    .projectID = projectID,
                                    .sectionID = projectID,
                                    .title = QStringLiteral("title of ") + id});
}

// Without an area id the project gets "noArea", the id of the placeholder area, which the import
// tests expect not to be stored.
inline Project project(const QString& id, qint64 index = 0, const QString& areaID = QStringLiteral("noArea"))
{
    Project p(Project::Arguments{.areaID = areaID,
                                 .color = QStringLiteral("FF0000"),
                                 .userID = QStringLiteral("owner"),
                                 .icon = QStringLiteral("star"),
                                 .id = id,
                                 .index = index,
                                 .notes = QStringLiteral("n"),
                                 .title = QStringLiteral("Project ") + id});
    return p;
}

inline Area area(const QString& id, qint64 index = 0)
{
    return Area(Area::Arguments{.color = QStringLiteral("00FF00"),
                                .userID = QStringLiteral("owner"),
                                .icon = QStringLiteral("folder"),
                                .id = id,
                                .index = index,
                                .isExpanded = false,
                                .title = QStringLiteral("Area ") + id});
}

// Sets hadChanges to true itself, while the other builders leave that flag to the caller.
inline ProjectSection section(const QString& id, const QString& projectID, qint64 index = 0)
{
    return ProjectSection(ProjectSection::Arguments{.userID = QStringLiteral("owner"),
                                                    .color = QStringLiteral("0000FF"),
                                                    .hadChanges = true,
                                                    .id = id,
                                                    .index = index,
                                                    .projectID = projectID,
                                                    .title = QStringLiteral("Section ") + id});
}

inline UserInfo user(const QString& id, const QString& email = QString())
{
    UserInfo u;
    // Both id fields get the same value, so a lookup by either one finds this user.
    u.id = u.userID = id;
    u.email = email;
    u.memberSince = Date(5000);
    u.badges = QMap<QString, bool>{};
    u.completedTasks = 0;
    return u;
}

inline PetStore pet(const QString& id, qint64 coins = 0)
{
    PetStore p;
    p.id = id;
    p.currentPet = QStringLiteral("dog");
    // The current pet is also listed as owned, which keeps the two fields consistent.
    p.ownedPets = {{QStringLiteral("dog"), true}};
    p.userCoins = coins;
    return p;
}

} // namespace Build
