// Conversions between the stored records and the value models.
#include "Data/LocalStore/Schema/SDArea.h"
#include "Data/LocalStore/Schema/SDPetStore.h"
#include "Data/LocalStore/Schema/SDProject.h"
#include "Data/LocalStore/Schema/SDProjectSection.h"
#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Schema/SDUserInfo.h"

#include "Models/PetStore.h"
#include "Models/UserInfo.h"

#include "VelCore/DesignSystem/Color.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

namespace SDSchemaV1 {

// Tasks

SDTaskDo::SDTaskDo(const TaskDo& task) { update(task); }

void SDTaskDo::update(const TaskDo& task)
{
    beforeDoneProjectID = task.beforeDoneProjectID;
    beforeDoneSectionID = task.beforeDoneSectionID;
    coins = task.coins;
    completionDate = task.completionDate;
    creationDate = task.creationDate.value_or(Date::now());
    deadline = task.deadline;
    deletionDate = task.deletionDate;
    done = task.done;
    endDate = task.endDate;
    endDateIncludesTime = task.endDateIncludesTime;
    endRepeatDate = task.endRepeatDate;
    hadChanges = task.hadChanges;
    id = task.id;
    index = task.index;
    isEncrypted = task.isEncrypted;
    lastRepeatDate = task.lastRepeatDate;
    notes = task.notes;
    priority = task.priority.value_or(1);
    projectID = task.projectID;
    reminder = task.reminder;
    repeatInterval = task.recurrence ? std::optional<QString>(task.recurrence->toString()) : std::nullopt;
    sectionID = task.sectionID;
    startDate = task.startDate;
    startDateIncludesTime = task.startDateIncludesTime;
    title = task.title;
}

TaskDo SDTaskDo::toTaskDo() const
{
    return TaskDo(TaskDo::Arguments{
        .beforeDoneProjectID = beforeDoneProjectID,
        .beforeDoneSectionID = beforeDoneSectionID,
        .coins = coins,
        .creationDate = creationDate,
        .completionDate = completionDate,
        .deadline = deadline,
        .deletionDate = deletionDate,
        .done = done,
        .endDate = endDate,
        .endDateIncludesTime = endDateIncludesTime,
        .endRepeatDate = endRepeatDate,
        .id = id,
        .index = index,
        .isEncrypted = isEncrypted,
        .isRepeating = repeatInterval.has_value(),
        .lastRepeatDate = lastRepeatDate,
        .notes = notes,
        .priority = priority,
        .projectID = projectID,
        .recurrence = Recurrence::fromString(repeatInterval),
        .reminder = reminder,
        .sectionID = sectionID,
        .startDate = startDate,
        .startDateIncludesTime = startDateIncludesTime,
        .title = title,
    });
}

// Sections

SDProjectSection::SDProjectSection(const ProjectSection& section)
    : color(section.color), userID(section.userID), hadChanges(section.hadChanges), id(section.id),
      index(section.index), isEncrypted(section.isEncrypted), projectID(section.projectID), title(section.title)
{
}

void SDProjectSection::update(const ProjectSection& section)
{
    color = section.color;
    userID = section.userID;
    hadChanges = false;
    projectID = section.projectID;
    id = section.id;
    index = section.index;
    isEncrypted = section.isEncrypted;
    title = section.title;
}

ProjectSection SDProjectSection::toProjectSection() const
{
    // The owner is read back: a section is not orphaned by a round trip.
    return ProjectSection(ProjectSection::Arguments{
        .userID = userID,
        .color = color.value_or(Color::customAccent().toHexString()),
        .hadChanges = hadChanges,
        .id = id,
        .index = index.value_or(0),
        .isEncrypted = isEncrypted,
        .projectID = projectID,
        .title = title.value_or(QStringLiteral("Error")),
        .tasks = {},
    });
}

// Projects

SDProject::SDProject(const Project& project)
    : areaID(project.areaID), baseProject(project.baseProject), color(project.color), userID(project.userID),
      hadChanges(project.hadChanges), icon(project.icon), id(project.id), index(project.index),
      internalID(project.internalID), isEncrypted(project.isEncrypted), notes(project.notes), title(project.title)
{
}

void SDProject::update(const Project& project)
{
    areaID = project.areaID;
    baseProject = project.baseProject;
    color = project.color;
    userID = project.userID;
    hadChanges = project.hadChanges;
    icon = project.icon;
    id = project.id;
    index = project.index;
    isEncrypted = project.isEncrypted;
    notes = project.notes;
    title = project.title;
}

Project SDProject::toProject() const
{
    Project project(Project::Arguments{
        .areaID = areaID,
        .baseProject = baseProject,
        .color = color.value_or(Color::standardBlue().toHexString()),
        .userID = userID,
        .icon = icon.value_or(QStringLiteral("square.fill")),
        .id = id,
        .index = index,
        .internalID = internalID,
        .isEncrypted = isEncrypted,
        .notes = notes,
        .tasks = {},
        .title = title,
    });
    // The stored flag decides whether a pull may drop the project.
    project.hadChanges = hadChanges;
    return project;
}

// Areas

SDArea::SDArea(const Area& area)
    : color(area.color), userID(area.userID), hadChanges(area.hadChanges), icon(area.icon), id(area.id),
      index(area.index), isExpanded(area.isExpanded), isEncrypted(area.isEncrypted), title(area.title)
{
}

void SDArea::update(const Area& area)
{
    color = area.color;
    userID = area.userID;
    hadChanges = area.hadChanges;
    icon = area.icon;
    id = area.id;
    index = area.index;
    isExpanded = area.isExpanded;
    isEncrypted = area.isEncrypted;
    title = area.title;
}

Area SDArea::toArea() const
{
    Area area(Area::Arguments{
        .color = color.value_or(Color::customAccent().toHexString()),
        .userID = userID.value_or(QString()),
        .icon = icon.value_or(QStringLiteral("square.on.square.fill")),
        .id = id,
        .index = index.value_or(1),
        .isExpanded = isExpanded.value_or(true),
        .isEncrypted = isEncrypted.value_or(false),
        .title = title.value_or(QStringLiteral("Error")),
    });
    // The stored flag decides whether a pull may drop the area.
    area.hadChanges = hadChanges;
    return area;
}

// User records; the recovery code never enters the store from a value.

SDUserInfo::SDUserInfo(const UserInfo& userInfo)
    : badges(userInfo.badges.value_or(QMap<QString, bool>())), completedTasks(userInfo.completedTasks.value_or(0)),
      email(userInfo.email), hadChanges(userInfo.hadChanges), id(userInfo.id), memberSince(userInfo.memberSince),
      nickname(userInfo.nickname), updateNotification(userInfo.updateNotification), userID(userInfo.id),
      userName(userInfo.userName)
{
}

void SDUserInfo::update(const UserInfo& userInfo)
{
    badges = userInfo.badges.value_or(QMap<QString, bool>());
    completedTasks = userInfo.completedTasks.value_or(0);
    if (!userInfo.email.isEmpty())
        email = userInfo.email;
    hadChanges = false;
    memberSince = userInfo.memberSince;
    nickname = userInfo.nickname;
    updateNotification = userInfo.updateNotification;
    id = userInfo.id;
    userID = userInfo.id;
    userName = userInfo.userName;
}

UserInfo SDUserInfo::toUserInfo() const
{
    UserInfo value;
    value.badges = badges;
    value.completedTasks = completedTasks;
    value.email = email;
    value.hadChanges = hadChanges;
    value.id = id;
    value.memberSince = memberSince;
    value.nickname = nickname;
    value.recoveryCode = recoveryCode;
    value.updateNotification = updateNotification;
    value.userID = id;
    value.userName = userName;
    return value;
}

// Pet stores

SDPetStore::SDPetStore(const PetStore& p)
    : userID(p.userID), currentBackground(p.currentBackground), currentClothes(p.currentClothes),
      currentCollar(p.currentCollar), currentHat(p.currentHat), currentPet(p.currentPet), hadChanges(p.hadChanges),
      id(p.id), ownedBackgrounds(p.ownedBackgrounds), ownedClothes(p.ownedClothes), ownedCollars(p.ownedCollars),
      ownedHats(p.ownedHats), ownedPets(p.ownedPets), ownedPetsNames(p.ownedPetsNames), userCoins(p.userCoins)
{
}

void SDPetStore::update(const PetStore& p)
{
    userID = p.userID;
    currentBackground = p.currentBackground;
    currentClothes = p.currentClothes;
    currentCollar = p.currentCollar;
    currentHat = p.currentHat;
    currentPet = p.currentPet;
    hadChanges = false;
    id = p.id;
    ownedBackgrounds = p.ownedBackgrounds;
    ownedClothes = p.ownedClothes;
    ownedCollars = p.ownedCollars;
    ownedHats = p.ownedHats;
    ownedPets = p.ownedPets;
    ownedPetsNames = p.ownedPetsNames;
    userCoins = p.userCoins;
}

PetStore SDPetStore::toPetStore() const
{
    PetStore p;
    p.userID = userID;
    p.currentBackground = currentBackground;
    p.currentClothes = currentClothes;
    p.currentCollar = currentCollar;
    p.currentHat = currentHat;
    p.currentPet = currentPet;
    p.hadChanges = hadChanges;
    p.id = id;
    p.ownedBackgrounds = ownedBackgrounds;
    p.ownedClothes = ownedClothes;
    p.ownedCollars = ownedCollars;
    p.ownedHats = ownedHats;
    p.ownedPets = ownedPets;
    p.ownedPetsNames = ownedPetsNames;
    p.userCoins = userCoins;
    return p;
}

} // namespace SDSchemaV1
