/*
 * Decodes what a drag carries and turns the drag callbacks into actions for one column's store.
 * `eventMimeData` writes the formats that `item` reads back, so the two must change together. The
 * callbacks don't touch the store directly: they go through `post`, which queues the action, while
 * the shared drag keys are cleared at once. A drop is decoded first, then the keys are cleared,
 * and then `PerformDrop` is posted ahead of `DragExited`.
 */
#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"

#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskFeature.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTimer>

#include <cmath>

const QString& PlannerDayEventsDropDelegate::eventMimeType()
{
    static const QString type = QStringLiteral("application/x-velbin-event-id");
    return type;
}

namespace {
const QString& grabMimeType()
{
    static const QString type = QStringLiteral("application/x-velbin-event-grab-minutes");
    return type;
}
} // namespace

QMimeData* PlannerDayEventsDropDelegate::eventMimeData(const QString& eventID, std::optional<double> grabMinutes)
{
    auto* data = new QMimeData;
    data->setData(eventMimeType(), eventID.toUtf8());
    if (grabMinutes)
        data->setData(grabMimeType(), QByteArray::number(*grabMinutes, 'g', 12));
    return data;
}

std::optional<PlannerDayEventsDropDelegate::Item> PlannerDayEventsDropDelegate::item(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    // Task ids win over the other formats, and only the first of several dragged tasks is taken.
    const QStringList tasks = TaskDropDelegate::taskIDs(data);
    if (!tasks.isEmpty())
        return Item{PlannerDropKind::task, QUrl(tasks.first(), QUrl::TolerantMode), std::nullopt};
    if (data->hasFormat(eventMimeType())) {
        const QString id = QString::fromUtf8(data->data(eventMimeType())).trimmed();
        // An event format with a blank id ends the search here; it doesn't fall through to the
        // link check.
        if (id.isEmpty())
            return std::nullopt;
        std::optional<double> grab;
        bool read = false;
        if (const double minutes = data->data(grabMimeType()).toDouble(&read); read && std::isfinite(minutes))
            grab = minutes;
        return Item{PlannerDropKind::event, QUrl(id, QUrl::TolerantMode), grab};
    }
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isValid())
        return Item{PlannerDropKind::link, data->urls().first(), std::nullopt};
    return std::nullopt;
}

void PlannerDayEventsDropDelegate::post(PlannerDayEventsFeature::Action action) const
{
    // After the callback has returned, on the GUI thread.
    auto store = m_store;
    // The store is captured by value, so a queued action doesn't depend on this delegate still
    // existing when it runs.
    QTimer::singleShot(0, QCoreApplication::instance(), [store, action = std::move(action)] { store.send(action); });
}

void PlannerDayEventsDropDelegate::dropEntered(QPointF location) const
{
    post(PlannerDayEventsFeature::DragEntered{location});
}

void PlannerDayEventsDropDelegate::dropUpdated(QPointF location) const
{
    post(PlannerDayEventsFeature::DragUpdated{location});
}

void PlannerDayEventsDropDelegate::dropExited() const
{
    SharedKey::plannerDropPosition().set(std::nullopt);
    SharedKey::plannerDropDate().set(std::nullopt);
    post(PlannerDayEventsFeature::DragExited{});
}

bool PlannerDayEventsDropDelegate::performDrop(const QMimeData* data, QPointF location, double labelHeight) const
{
    const std::optional<Item> dropped = item(data);
    if (!dropped)
        return false;
    // The drop is handled here: no task row takes the offered slot as well,
    // and no drag key outlives the drag.
    clearDragKeys();
    post(PlannerDayEventsFeature::PerformDrop{location, dropped->url, dropped->kind, labelHeight, dropped->grabMinutes});
    post(PlannerDayEventsFeature::DragExited{});
    return true;
}

void PlannerDayEventsDropDelegate::clearDragKeys()
{
    TaskFeature::clearDragKeys();
    SharedKey::draggedTasks().set({});
    SharedKey::draggedEvents().set({});
    SharedKey::plannerDropPosition().set(std::nullopt);
    SharedKey::plannerDropDate().set(std::nullopt);
}
