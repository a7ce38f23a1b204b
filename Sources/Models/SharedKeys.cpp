/*
 * Defines each shared-state key as a function that pairs a storage key with a default and returns
 * a Shared handle. Calls to the same function reach the same value, because the name inside the
 * key identifies it, not the handle. Values live in memory, in the settings or in JSON files. For
 * the last two the name is also part of the saved data: renaming it leaves the old value behind
 * and brings the default back. Settings and file storage must be registered before use, which the
 * initialiser in SharedKeys.h takes care of.
 */
#include "Models/SharedKeys.h"

#include "Platform/AppPaths.h"

// Takes the plain file name, not a percent-encoded one, since fromLocalFile() does the encoding.
// The file itself is neither created nor checked here.
QUrl fileStorageURL(const QString& fileName)
{
    // applicationSupport() makes the folder; a failure there shows up as a
    // missing file later, which reads as the key's default.
    return QUrl::fromLocalFile(AppPaths::applicationSupport() + u'/' + fileName);
}

namespace SharedKey {

// ---- in memory ----
arch::Shared<arch::IdentifiedArray<Area>> allAreas() { return {arch::InMemoryKey<arch::IdentifiedArray<Area>>(QStringLiteral("allAreas")), {}}; }
arch::Shared<arch::IdentifiedArray<Project>> allProjects() { return {arch::InMemoryKey<arch::IdentifiedArray<Project>>(QStringLiteral("allProjects")), {}}; }
arch::Shared<arch::IdentifiedArray<ProjectSection>> allSections() { return {arch::InMemoryKey<arch::IdentifiedArray<ProjectSection>>(QStringLiteral("allSections")), {}}; }
arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks() { return {arch::InMemoryKey<arch::IdentifiedArray<TaskDo>>(QStringLiteral("allTasks")), {}}; }
arch::Shared<UserInfo> userInfo() { return {arch::InMemoryKey<UserInfo>(QStringLiteral("userInfo")), UserInfo::empty()}; }
// starting() runs on each call and draws a new random id, so the defaults of two calls are not
// equal.
arch::Shared<PetStore> petStore() { return {arch::InMemoryKey<PetStore>(QStringLiteral("petStore")), PetStore::starting()}; }
arch::Shared<std::optional<DaySummary>> daySummary() { return {arch::InMemoryKey<std::optional<DaySummary>>(QStringLiteral("daySummary")), std::nullopt}; }
arch::Shared<std::optional<Warning>> warning() { return {arch::InMemoryKey<std::optional<Warning>>(QStringLiteral("warning")), std::nullopt}; }
arch::Shared<AccountDeletionProgress> accountDeletion() { return {arch::InMemoryKey<AccountDeletionProgress>(QStringLiteral("accountDeletion")), {}}; }
// Has its own key, so clearing the timed warning leaves this one in place.
arch::Shared<std::optional<Warning>> lastingWarning() { return {arch::InMemoryKey<std::optional<Warning>>(QStringLiteral("lastingWarning")), std::nullopt}; }
arch::Shared<Panel> selectedPage() { return {arch::InMemoryKey<Panel>(QStringLiteral("selectedPage")), Panel::today()}; }
// Date::now() is evaluated on each call, so the defaults of the three date keys are separate
// moments, not one shared instant.
arch::Shared<Date> selectedDate() { return {arch::InMemoryKey<Date>(QStringLiteral("selectedDate")), Date::now()}; }
arch::Shared<Date> displayStartDate() { return {arch::InMemoryKey<Date>(QStringLiteral("displayStartDate")), Date::now()}; }
arch::Shared<Date> displayEndDate() { return {arch::InMemoryKey<Date>(QStringLiteral("displayEndDate")), Date::now()}; }
arch::Shared<QStringList> selectedTasks() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedTasks")), {}}; }
arch::Shared<QStringList> selectedEvents() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedEvents")), {}}; }
arch::Shared<QStringList> selectedSections() { return {arch::InMemoryKey<QStringList>(QStringLiteral("selectedSections")), {}}; }
arch::Shared<QStringList> draggedTasks() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedTasks")), {}}; }
arch::Shared<QStringList> draggedProjects() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedProjects")), {}}; }
arch::Shared<QStringList> draggedAreas() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedAreas")), {}}; }
arch::Shared<QStringList> draggedEvents() { return {arch::InMemoryKey<QStringList>(QStringLiteral("draggedEvents")), {}}; }
arch::Shared<QPointF> dragPosition() { return {arch::InMemoryKey<QPointF>(QStringLiteral("dragPosition")), QPointF(0, 0)}; }
arch::Shared<QPointF> projectDragPosition() { return {arch::InMemoryKey<QPointF>(QStringLiteral("projectDragPosition")), QPointF(0, 0)}; }
arch::Shared<std::optional<Date>> plannerDropDate() { return {arch::InMemoryKey<std::optional<Date>>(QStringLiteral("plannerDropDate")), std::nullopt}; }
// nullopt keeps "no position" apart from position 0.
arch::Shared<std::optional<qint64>> plannerDropPosition() { return {arch::InMemoryKey<std::optional<qint64>>(QStringLiteral("plannerDropPosition")), std::nullopt}; }
arch::Shared<std::optional<QString>> dropDestination() { return {arch::InMemoryKey<std::optional<QString>>(QStringLiteral("dropDestination")), std::nullopt}; }
// A plain string, unlike dropDestination: its default is empty text instead of nullopt, so a test
// for one does not carry over to the other.
arch::Shared<QString> projectDropDestination() { return {arch::InMemoryKey<QString>(QStringLiteral("projectDropDestination")), QString()}; }

// ---- user defaults ----
arch::Shared<bool> boolSetting(const QString& name, bool defaultValue)
{
    // The name is used unchanged as the settings key. Callers that pass the same name share one
    // setting and must agree on the default, which applies while nothing is stored.
    return {arch::AppStorageKey<bool>(name), defaultValue};
}
// Off until a value is stored, as is showDaySummary; the other switches below start on.
arch::Shared<bool> cloudSync() { return boolSetting(QStringLiteral("cloudSync"), false); }
arch::Shared<bool> showDaySummary() { return boolSetting(QStringLiteral("showDaySummary"), false); }
arch::Shared<bool> showNewFeatures() { return boolSetting(QStringLiteral("showNewFeatures"), true); }
arch::Shared<bool> showPet() { return boolSetting(QStringLiteral("showPet"), true); }
arch::Shared<bool> showSidebar() { return boolSetting(QStringLiteral("showSidebar"), true); }
arch::Shared<bool> showTutorial() { return boolSetting(QStringLiteral("showTutorial"), true); }
arch::Shared<double> fontSizeFactor() { return {arch::AppStorageKey<double>(QStringLiteral("fontSizeFactor")), 1.0}; }
// Saved as the layout's raw text, such as "Month". The match is case-sensitive, so a stored
// "month" reads as absent and the week layout applies.
arch::Shared<PlannerLayout> plannerLayout() { return {arch::AppStorageKey<PlannerLayout>(QStringLiteral("plannerLayout")), PlannerLayout::week}; }

// ---- files in the application-support folder ----
arch::Shared<arch::IdentifiedArray<Event>> allEvents() { return {arch::FileStorageKey<arch::IdentifiedArray<Event>>(QStringLiteral("allEvents.json")), {}}; }
arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars() { return {arch::FileStorageKey<arch::IdentifiedArray<UserCalendar>>(QStringLiteral("allCalendars.json")), {}}; }
// Without a saved file this is nullopt, so readers must handle having no colours.
arch::Shared<std::optional<GoogleCalendarColors>> googleCalendarColors() { return {arch::FileStorageKey<std::optional<GoogleCalendarColors>>(QStringLiteral("googleCalendarColors.json")), std::nullopt}; }

} // namespace SharedKey
