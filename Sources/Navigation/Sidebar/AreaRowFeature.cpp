/*
 * Handles a sidebar area row: field edits, expanding, deletion and re-ordering by drag. Edits go
 * straight to the stored area through the shared save queue and leave the row's own copy alone. A
 * drag spans several actions and rows, so its progress lives in shared state: RowDragged records
 * the area, DragEntered the row under it, and PerformDrop reads both, clears them and asks the
 * database to place the area.
 */
#include "Navigation/Sidebar/AreaRowFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Platform/Log/Log.h"
#include "Navigation/Sidebar/AreaFieldSave.h"

#include <algorithm>
#include <functional>

VEL_ACTION_MEMBERS(AreaRowFeature)
bool AreaRowFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(AreaRowFeature::State)

VELBIN_LOG_CATEGORY(lcAreaRow, "AreaRowFeature")

namespace {

using E = arch::Effect<AreaRowFeature::Action>;

void report(const char* logText, const char* bannerTitle, const std::exception& error,
            const std::shared_ptr<arch::Clock>& clock)
{
    reportAreaFailure(lcAreaRow(), logText, bannerTitle, error, clock);
}

// Dependencies are resolved now and captured by value, since the save may wait behind others long
// after reduce has returned.
E updateField(const QString& id, std::function<void(Area&)> change, const char* logText)
{
    const DataManager data = arch::dependency<SwiftDataProvider>();
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    return E::run([data, clock, id, change, logText](arch::Send<AreaRowFeature::Action>) -> QCoro::Task<> {
        co_await saveAreaField(data, clock, id, change, logText, lcAreaRow());
    });
}

} // namespace

arch::Reducer<AreaRowFeature::State, AreaRowFeature::Action> AreaRowFeature::body()
{
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &AreaRowFeature::reduce});
}

// Gives the index for the moved area, counted in the list without it. With A, B, C in order,
// dropping A on C leaves B, C; C is at 1, so the result is 2 and the order becomes B, C, A.
// Dropping C on A gives 1, hence A, C, B. An unknown id on either side, or moving the No Area
// entry, gives no position.
std::optional<qint64> AreaRowFeature::dropPosition(const arch::IdentifiedArray<Area>& areas, const QString& movedID,
                                                   const QString& destination)
{
    if (!areas.contains(movedID) || !areas.contains(destination) || movedID == AreaDatabase::noAreaID)
        return std::nullopt;
    // The order the sidebar shows, without the No Area entry, which is not stored.
    QList<Area> ordered = areas.toList();
    // Stable, so areas with equal indexes keep their order from the list.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Area& a, const Area& b) { return a.index < b.index; });
    ordered.removeIf([](const Area& a) { return a.id == AreaDatabase::noAreaID; });
    // Would return the list's size for an id not found, but the checks at the top ensure that the
    // ids asked for are present.
    auto positionOf = [&ordered](const QString& id) {
        qint64 at = 0;
        while (at < ordered.size() && ordered[at].id != id)
            ++at;
        return at;
    };
    // Onto itself it stays where it is.
    if (destination == movedID)
        return positionOf(movedID);
    // Removed before the destination is looked up; otherwise moving A down onto C in the example
    // would give 3, one too far.
    ordered.removeIf([&](const Area& a) { return a.id == movedID; });
    // Right after the destination; after the No Area entry means first.
    return destination == AreaDatabase::noAreaID ? 0 : positionOf(destination) + 1;
}

arch::Effect<AreaRowFeature::Action> AreaRowFeature::reduce(State& state, const Action& action)
{
    const QString id = state.area.id;
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const ColorSelected& a) {
                // The row's state.area is not touched here, unlike in the area editor; the new
                // value goes to the stored area alone.
                const QString color = a.color;
                return updateField(id, [color](Area& area) { area.color = color; }, "Error updating area color: %s");
            },
            [&](const IconSelected& a) {
                const QString icon = a.icon;
                return updateField(id, [icon](Area& area) { area.icon = icon; }, "Error updating area icon: %s");
            },
            [&](const RowDragged& a) {
                state.dragPosition.set(a.value);
                // Replaces the whole list, so a drag that never reached its drop leaves no older
                // id behind.
                state.draggedAreas.set(QStringList{id});
                return E::none();
            },
            [&](const DeleteConfirmationButtonTapped&) {
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                return E::run([data, clock, id](arch::Send<Action>) -> QCoro::Task<> {
                    const AreaDatabase areaDB = data.areaDB;
                    try {
                        co_await areaDB.deleteArea(id);
                    } catch (const std::exception& error) {
                        report("Error deleting area: %s", "Error deleting area", error, clock);
                    }
                });
            },
            [&](const DragEntered&) {
                // The row under the drag names itself, and the last row entered wins.
                state.dropDestination.set(id);
                return E::none();
            },
            [&](const PerformDrop&) {
                // All three values are copied before the reset below, which would otherwise wipe
                // what the drop needs.
                const arch::IdentifiedArray<Area> areas = state.allAreas.value();
                const QStringList dragged = state.draggedAreas.value();
                const std::optional<QString> destination = state.dropDestination.value();
                // The drag is over whatever follows: no key is left behind.
                state.draggedAreas.set({});
                state.dropDestination.set(std::nullopt);
                state.dragPosition.set(QPointF(0, 0));
                if (!destination || dragged.isEmpty())
                    return E::none();
                // RowDragged stores a single id, so the first is the one being moved.
                const QString moved = dragged.first();
                const std::optional<qint64> position = dropPosition(areas, moved, *destination);
                // A refused move ends here with the drag already cleared and nothing written.
                if (!position)
                    return E::none();
                const DataManager data = arch::dependency<SwiftDataProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const qint64 at = *position;
                return E::run([data, clock, moved, at](arch::Send<Action>) -> QCoro::Task<> {
                    const AreaDatabase areaDB = data.areaDB;
                    try {
                        // One call moves the area to the index worked out above, and a failure
                        // shows a banner.
                        co_await areaDB.placeArea(moved, at);
                    } catch (const std::exception& error) {
                        report("Error updating areas: %s", "Error updating areas", error, clock);
                    }
                });
            },
            [&](const RowTapped&) {
                // Flips the stored value at the time of the save, not the row's copy. Two quick
                // taps queue up and cancel out, even if the row hasn't been refreshed between
                // them.
                return updateField(id, [](Area& area) { area.isExpanded = !area.isExpanded; },
                                   "Error expanding area: %s");
            },
            [&](const SaveAreaTitle& a) {
                // Outer spaces are dropped before saving; a title of spaces alone is saved as
                // empty.
                const QString title = a.title.trimmed();
                return updateField(id, [title](Area& area) { area.title = title; }, "Error updating area title: %s");
            },
        },
        action);
}
