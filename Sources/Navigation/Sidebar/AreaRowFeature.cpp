#include "Navigation/Sidebar/AreaRowFeature.h"

#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Database/DataManager.h"
#include "Arch/BuiltinDependencies.h"
#include "Platform/Log/Log.h"

#include <algorithm>

VELBIN_LOG_CATEGORY(lcAreaRow, "AreaRowFeature")

namespace {

// The saved area replaces the one of the shared list, so the sidebar shows it.
void publishArea(const Area& area)
{
    SharedKey::allAreas().withLock([&](arch::IdentifiedArray<Area>& areas) { areas.set(area); });
}

QString what(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

arch::Reducer<AreaRowFeature::State, AreaRowFeature::Action> AreaRowFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &AreaRowFeature::reduce});
}

arch::Effect<AreaRowFeature::Action> AreaRowFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    // Failures show in the warning banner, timed on the store's main clock.
    auto warn = [clock = arch::dependency<arch::MainQueueProvider>()](const QString& title) {
        showWarning(LocalizedText(title), std::nullopt, WarningType::error, clock);
    };
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const RowTapped&) {
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, warn, id = state.area.id](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        std::optional<Area> area = co_await database->fetchArea(id);
                        if (!area)
                            co_return;
                        area->isExpanded = !area->isExpanded;
                        co_await database->updateArea(*area);
                        publishArea(*area);
                    } catch (const std::exception& error) {
                        qCWarning(lcAreaRow, "Error expanding area: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating area"));
                    }
                });
            },
            [&](const RowDragged& a) {
                state.dragPosition.set(a.value);
                state.draggedAreas.set(QStringList{state.area.id});
                state.canDragRow = true;
                return E::none();
            },
            [&](const DragEntered&) {
                state.dropDestination.set(state.area.id);
                return E::none();
            },
            [&](const PerformDrop&) {
                const QList<Area> areas = state.allAreas.value().toList();
                const QStringList dragged = state.draggedAreas.value();
                const std::optional<QString> destination = state.dropDestination.value();
                state.draggedAreas.set({});
                state.dropDestination.set(std::nullopt);
                state.canDragRow = false;
                if (!destination || dragged.isEmpty())
                    return E::none();
                QList<Area> ordered = areas;
                std::sort(ordered.begin(), ordered.end(), [](const Area& a, const Area& b) { return a.index < b.index; });
                const auto from = std::find_if(ordered.begin(), ordered.end(),
                                               [&](const Area& a) { return a.id == dragged.first(); });
                const auto to = std::find_if(ordered.begin(), ordered.end(),
                                             [&](const Area& a) { return a.id == *destination; });
                if (from == ordered.end() || to == ordered.end() || from == to)
                    return E::none();
                // Lands just after the destination area.
                const qsizetype fromIndex = from - ordered.begin();
                qsizetype target = (to - ordered.begin()) + 1;
                Area moved = ordered.takeAt(fromIndex);
                if (fromIndex < target)
                    --target;
                ordered.insert(target, moved);
                for (qsizetype i = 0; i < ordered.size(); ++i)
                    ordered[i].index = i;
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, warn, ordered](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        for (const Area& area : ordered)
                            co_await database->updateArea(area);
                        SharedKey::allAreas().set(arch::IdentifiedArray<Area>(ordered));
                    } catch (const std::exception& error) {
                        qCWarning(lcAreaRow, "Error updating areas: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating areas"));
                    }
                });
            },
            [&](const IconSelected& a) {
                Area area = state.area;
                area.icon = a.icon;
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, warn, area](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await database->updateArea(area);
                        publishArea(area);
                    } catch (const std::exception& error) {
                        qCWarning(lcAreaRow, "Error updating area icon: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating area"));
                    }
                });
            },
            [&](const SaveAreaTitle&) {
                state.area.title = state.area.title.trimmed();
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, warn, area = state.area](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        co_await database->updateArea(area);
                        publishArea(area);
                    } catch (const std::exception& error) {
                        qCWarning(lcAreaRow, "Error updating area title: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error updating area"));
                    }
                });
            },
            [&](const DeleteConfirmationButtonTapped&) {
                auto database = arch::dependency<SwiftDataProvider>().database;
                return E::run([database, warn, id = state.area.id](arch::Send<Action>) -> QCoro::Task<> {
                    try {
                        const QList<Project> projects = SharedKey::allProjects().value().toList();
                        for (const Project& project : projects)
                            if (project.areaID == id)
                                co_await database->deleteProject(project.id);
                        co_await database->deleteArea(id);
                        SharedKey::allProjects().withLock([&](arch::IdentifiedArray<Project>& all) {
                            all.removeIf([&](const Project& p) { return p.areaID == id; });
                        });
                        SharedKey::allAreas().withLock([&](arch::IdentifiedArray<Area>& areas) { areas.remove(id); });
                    } catch (const std::exception& error) {
                        qCWarning(lcAreaRow, "Error deleting area: %s", qPrintable(what(error)));
                        warn(QStringLiteral("Error deleting area"));
                    }
                });
            },
        },
        action);
}
