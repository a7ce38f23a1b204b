#include "Planner/PlannerDayEvents/PlannerDayEventsDropDelegate.h"

#include "Tasks/TaskDropDelegate.h"
#include "Tasks/TaskFeature.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTimer>

const QString& PlannerDayEventsDropDelegate::eventMimeType()
{
    static const QString type = QStringLiteral("application/x-velbin-event-id");
    return type;
}

QMimeData* PlannerDayEventsDropDelegate::eventMimeData(const QString& eventID)
{
    auto* data = new QMimeData;
    data->setData(eventMimeType(), eventID.toUtf8());
    return data;
}

std::optional<PlannerDayEventsDropDelegate::Item> PlannerDayEventsDropDelegate::item(const QMimeData* data)
{
    if (!data)
        return std::nullopt;
    const QStringList tasks = TaskDropDelegate::taskIDs(data);
    if (!tasks.isEmpty())
        return Item{PlannerDropKind::task, QUrl(tasks.first(), QUrl::TolerantMode)};
    if (data->hasFormat(eventMimeType())) {
        const QString id = QString::fromUtf8(data->data(eventMimeType())).trimmed();
        if (id.isEmpty())
            return std::nullopt;
        return Item{PlannerDropKind::event, QUrl(id, QUrl::TolerantMode)};
    }
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isValid())
        return Item{PlannerDropKind::link, data->urls().first()};
    return std::nullopt;
}

void PlannerDayEventsDropDelegate::post(PlannerDayEventsFeature::Action action) const
{
    // After the callback has returned, on the GUI thread.
    auto store = m_store;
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
    post(PlannerDayEventsFeature::PerformDrop{location, dropped->url, dropped->kind, labelHeight});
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
