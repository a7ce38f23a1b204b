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

// The app's common shared-state keys. Every holder of a key reaches one value;
// the default applies while nothing is stored.
namespace SharedKey {

// ---- in memory ----
inline arch::Shared<arch::IdentifiedArray<Area>> allAreas() { return {arch::InMemoryKey<arch::IdentifiedArray<Area>>(QStringLiteral("allAreas")), {}}; }
inline arch::Shared<arch::IdentifiedArray<Project>> allProjects() { return {arch::InMemoryKey<arch::IdentifiedArray<Project>>(QStringLiteral("allProjects")), {}}; }
inline arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections() { return {arch::InMemoryKey<arch::IdentifiedArray<ProjectSection>>(QStringLiteral("allSections")), {}}; }
inline arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks() { return {arch::InMemoryKey<arch::IdentifiedArray<TaskDo>>(QStringLiteral("allTasks")), {}}; }
inline arch::Shared<UserInfo> userInfo() { return {arch::InMemoryKey<UserInfo>(QStringLiteral("userInfo")), UserInfo::empty()}; }
inline arch::Shared<PetStore> petStore() { return {arch::InMemoryKey<PetStore>(QStringLiteral("petStore")), PetStore::starting()}; }
inline arch::Shared<std::optional<DaySummary>> daySummary() { return {arch::InMemoryKey<std::optional<DaySummary>>(QStringLiteral("daySummary")), std::nullopt}; }
inline arch::Shared<std::optional<Warning>> warning() { return {arch::InMemoryKey<std::optional<Warning>>(QStringLiteral("warning")), std::nullopt}; }
inline arch::Shared<Panel> selectedPage() { return {arch::InMemoryKey<Panel>(QStringLiteral("selectedPage")), Panel::today()}; }
inline arch::Shared<Date> selectedDate() { return {arch::InMemoryKey<Date>(QStringLiteral("selectedDate")), Date::now()}; }
inline arch::Shared<Date> displayStartDate() { return {arch::InMemoryKey<Date>(QStringLiteral("displayStartDate")), Date::now()}; }
inline arch::Shared<Date> displayEndDate() { return {arch::InMemoryKey<Date>(QStringLiteral("displayEndDate")), Date::now()}; }
inline arch::Shared<QStringList> selectedTasks() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedTasks")), {}}; }
inline arch::Shared<QStringList> selectedEvents() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedEvents")), {}}; }
inline arch::Shared<QStringList> selectedSections() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedSections")), {}}; }
inline arch::Shared<QStringList> draggedTasks() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedTasks")), {}}; }
inline arch::Shared<QStringList> draggedProjects() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedProjects")), {}}; }
inline arch::Shared<QStringList> draggedAreas() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedAreas")), {}}; }
inline arch::Shared<QStringList> draggedEvents() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedEvents")), {}}; }
inline arch::Shared<QPointF> dragPosition() { return {arch::InMemoryKey<QPointF>(QStringLiteral("dragPosition")), QPointF(0, 0)}; }
inline arch::Shared<QPointF> projectDragPosition() { return {arch::InMemoryKey<QPointF>(QStringLiteral("projectDragPosition")), QPointF(0, 0)}; }
inline arch::Shared<std::optional<Date>> plannerDropDate() { return {arch::InMemoryKey<std::optional<Date>>(QStringLiteral("plannerDropDate")), std::nullopt}; }
inline arch::Shared<std::optional<qint64>> plannerDropPosition() { return {arch::InMemoryKey<std::optional<qint64>>(QStringLiteral("plannerDropPosition")), std::nullopt}; }
inline arch::Shared<std::optional<QString>> dropDestination() { return {arch::InMemoryKey<std::optional<QString>>(QStringLiteral("dropDestination")), std::nullopt}; }
inline arch::Shared<QString> projectDropDestination() { return {arch::InMemoryKey<QString>(QStringLiteral("projectDropDestination")), QString()}; }

// ---- user defaults ----
// The builder of the Boolean settings.
inline arch::Shared<bool> boolSetting(const QString& name, bool defaultValue)
{
    return {arch::AppStorageKey<bool>(name), defaultValue};
}
inline arch::Shared<bool> cloudSync() { return boolSetting(QStringLiteral("cloudSync"), false); }
inline arch::Shared<bool> showDaySummary() { return boolSetting(QStringLiteral("showDaySummary"), false); }
inline arch::Shared<bool> showNewFeatures() { return boolSetting(QStringLiteral("showNewFeatures"), true); }
inline arch::Shared<bool> showPet() { return boolSetting(QStringLiteral("showPet"), true); }
inline arch::Shared<bool> showSidebar() { return boolSetting(QStringLiteral("showSidebar"), true); }
inline arch::Shared<bool> showTutorial() { return boolSetting(QStringLiteral("showTutorial"), true); }
inline arch::Shared<double> fontSizeFactor() { return {arch::AppStorageKey<double>(QStringLiteral("fontSizeFactor")), 1.0}; }
inline arch::Shared<PlannerLayout> plannerLayout() { return {arch::AppStorageKey<PlannerLayout>(QStringLiteral("plannerLayout")), PlannerLayout::week}; }

// ---- files in the application-support folder ----
inline arch::Shared<arch::IdentifiedArray<Event>> allEvents() { return {arch::FileStorageKey<arch::IdentifiedArray<Event>>(QStringLiteral("allEvents.json")), {}}; }
inline arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars() { return {arch::FileStorageKey<arch::IdentifiedArray<UserCalendar>>(QStringLiteral("allCalendars.json")), {}}; }
inline arch::Shared<std::optional<GoogleCalendarColors>> googleCalendarColors() { return {arch::FileStorageKey<std::optional<GoogleCalendarColors>>(QStringLiteral("googleCalendarColors.json")), std::nullopt}; }

} // namespace SharedKey
