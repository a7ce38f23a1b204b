#pragma once

#include "Arch/Store.h"
#include "Planner/PlannerDayEvents/PlannerDayEventsFeature.h"

#include <QPointF>
#include <QUrl>

#include <optional>

class QMimeData;

// The drop target of a day's timed area. It reads what a drop carries (a
// task of this program, an event of this program, or a link) and hands it to
// the area's store as actions queued on the GUI thread, so the store runs
// them after the drag callback has returned. Locations are in the area's own
// coordinates. It needs no window.
class PlannerDayEventsDropDelegate {
public:
    // The project's own type of a dragged event id (its key in the shared event file).
    static const QString& eventMimeType();
    // `grabMinutes`: how far after the event's start the block was grabbed.
    static QMimeData* eventMimeData(const QString& eventID, std::optional<double> grabMinutes = std::nullopt);

    struct Item {
        PlannerDropKind kind;
        QUrl url; // the id as text for tasks and events
        std::optional<double> grabMinutes; // of an event's block
        bool operator==(const Item&) const = default;
    };
    // What the data can be dropped here as; none for data this area does not take.
    static std::optional<Item> item(const QMimeData* data);

    explicit PlannerDayEventsDropDelegate(arch::Store<PlannerDayEventsFeature> store) : m_store(std::move(store)) {}

    bool canAccept(const QMimeData* data) const { return item(data).has_value(); }
    void dropEntered(QPointF location) const;
    void dropUpdated(QPointF location) const;
    // The drag left the area: its drop slot is no longer offered.
    void dropExited() const;
    // False (nothing sent) when the data is nothing this area takes.
    bool performDrop(const QMimeData* data, QPointF location,
                     double labelHeight = PlannerGeometry::kLabelHeight) const;

    // Forgets every drag key of the planner: the dragged tasks and events
    // and the offered drop slot. Drag sources call it when their drag ends.
    static void clearDragKeys();

private:
    void post(PlannerDayEventsFeature::Action action) const;

    arch::Store<PlannerDayEventsFeature> m_store;
};
