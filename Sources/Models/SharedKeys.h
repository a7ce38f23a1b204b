#pragma once

#include "Models/DaySummary.h"
#include "Models/Event.h"
#include "Models/GoogleCalendarColors.h"
#include "Models/Panel.h"
#include "Models/PetStore.h"
#include "Models/PlannerLayout.h"
#include "Models/StorageProviders.h"
#include "Models/UserCalendar.h"
#include "Models/UserInfo.h"
#include "Models/Warning.h"

#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "VelCore/Date.h"
#include "VelCore/Models/Area.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/ProjectSection.h"
#include "VelCore/Models/TaskDo.h"

#include <QPointF>
#include <QStringList>
#include <QUrl>

#include <optional>

// Every program that reaches the app's keys has their storage registered.
inline const bool storageProvidersInstalled = (installStorageProviders(), true);

// The URL of a file in the application-support folder; the folder is made
// when missing.
QUrl fileStorageURL(const QString& fileName);

// How far the deletion of an account's documents has come; nothing runs while the total is 0.
struct AccountDeletionProgress {
    qint64 deleted = 0;
    qint64 total = 0;
    bool operator==(const AccountDeletionProgress&) const = default;
};

// The app's common shared-state keys. Every holder of a key reaches one value;
// the default applies while nothing is stored. Made in SharedKeys.cpp: each
// key's storage and coding is a template that every file including this one
// would otherwise build.
namespace SharedKey {

// ---- in memory ----
arch::Shared<arch::IdentifiedArray<Area>> allAreas();
arch::Shared<arch::IdentifiedArray<Project>> allProjects();
arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections();
arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks();
arch::Shared<UserInfo> userInfo();
arch::Shared<PetStore> petStore();
arch::Shared<std::optional<DaySummary>> daySummary();
arch::Shared<std::optional<Warning>> warning();
arch::Shared<AccountDeletionProgress> accountDeletion();
// A warning that stays while its cause lasts (a cloud that keeps failing),
// shown whenever no timed warning is.
arch::Shared<std::optional<Warning>> lastingWarning();
arch::Shared<Panel> selectedPage();
arch::Shared<Date> selectedDate();
arch::Shared<Date> displayStartDate();
arch::Shared<Date> displayEndDate();
arch::Shared<QStringList> selectedTasks();
arch::Shared<QStringList> selectedEvents();
arch::Shared<QStringList> selectedSections();
arch::Shared<QStringList> draggedTasks();
arch::Shared<QStringList> draggedProjects();
arch::Shared<QStringList> draggedAreas();
arch::Shared<QStringList> draggedEvents();
arch::Shared<QPointF> dragPosition();
arch::Shared<QPointF> projectDragPosition();
arch::Shared<std::optional<Date>> plannerDropDate();
arch::Shared<std::optional<qint64>> plannerDropPosition();
arch::Shared<std::optional<QString>> dropDestination();
arch::Shared<QString> projectDropDestination();

// ---- user defaults ----
// The builder of the Boolean settings.
arch::Shared<bool> boolSetting(const QString& name, bool defaultValue);
arch::Shared<bool> cloudSync();
arch::Shared<bool> showDaySummary();
arch::Shared<bool> showNewFeatures();
arch::Shared<bool> showPet();
arch::Shared<bool> showSidebar();
arch::Shared<bool> showTutorial();
arch::Shared<double> fontSizeFactor();
arch::Shared<PlannerLayout> plannerLayout();

// ---- files in the application-support folder ----
arch::Shared<arch::IdentifiedArray<Event>> allEvents();
arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars();
arch::Shared<std::optional<GoogleCalendarColors>> googleCalendarColors();

} // namespace SharedKey
