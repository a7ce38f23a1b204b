#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"
#include "Planner/PlannerGeometry.h"
#include "VelCore/Date.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <variant>

// What a drop on the timed area carries, read from its data by the drop
// delegate: a task of this program (by id), an event of this program (by
// id), or a link from elsewhere.
enum class PlannerDropKind { task, event, link };

template <>
struct EnumTexts<PlannerDropKind> {
    static constexpr std::pair<PlannerDropKind, const char*> cases[] = {
        {PlannerDropKind::task, "task"}, {PlannerDropKind::event, "event"}, {PlannerDropKind::link, "link"}};
};

// One day's timed area: where a double click makes a new event and where
// tasks and events are dropped to be rescheduled. Its blocks are laid out by
// the column that draws it, from `day`, `allEvents` and `allTasks`; the
// block lists here are carried for the column and keep their creation values.
struct PlannerDayEventsFeature {
    // Stand-ins for the block states the column keeps (ids only).
    struct BlockState {
        QString id;
        bool operator==(const BlockState&) const = default;
        VEL_FIELDS(id)
    };

    struct State {
        arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars = SharedKey::allCalendars();
        arch::Shared<arch::IdentifiedArray<Event>> allEvents = SharedKey::allEvents();
        arch::Shared<arch::IdentifiedArray<Project>> allProjects = SharedKey::allProjects();
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        double allDayEventsHeight = 30;
        arch::IdentifiedArray<BlockState> allDayEventStates;
        Date day;
        arch::Shared<QStringList> draggedEvents = SharedKey::draggedEvents();
        arch::Shared<QStringList> draggedTasks = SharedKey::draggedTasks();
        double hourHeight = 60;
        QString id;
        bool isSelected = false;
        QMap<qint64, QStringList> minuteOccupation;
        float newItemStartDate = 0; // hours after midnight of `day`, in quarter hours
        arch::IdentifiedArray<BlockState> nonAllDayEventsStates;
        arch::IdentifiedArray<BlockState> nonAllDayTasksStates;
        std::optional<QString> selectedCalendar;
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        bool showNewItemSelector = false;
        std::optional<QPointF> dragOverLocation;
        std::optional<QPointF> dropLocation;
        bool isDragging = false;
        std::optional<QUrl> droppedURL;

        State() = default;
        State(Date day, QString id, double allDayEventsHeight = 30);
        // The week board's column state of a day: "planner-day-events-view-<day>-<month name>".
        static State forWeekColumn(Date day);
        static QString weekColumnID(Date day);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allCalendars, allEvents, allProjects, allTasks, allDayEventsHeight, allDayEventStates, day,
                   draggedEvents, draggedTasks, hourHeight, id, isSelected, minuteOccupation, newItemStartDate,
                   nonAllDayEventsStates, nonAllDayTasksStates, selectedCalendar, selectedEvents, selectedTasks,
                   showNewItemSelector, dragOverLocation, dropLocation, isDragging, droppedURL)
    };

    struct BackgroundTapped {
        Date date;
        bool operator==(const BackgroundTapped&) const = default;
        VEL_FIELDS(date)
    };
    struct DaySelected {
        Date date;
        bool operator==(const DaySelected&) const = default;
        VEL_FIELDS(date)
    };
    struct DoubleTappedBackground {
        Date date;
        QPointF location;
        bool operator==(const DoubleTappedBackground&) const = default;
        VEL_FIELDS(date, location)
    };
    struct DragEntered {
        QPointF location;
        bool operator==(const DragEntered&) const = default;
        VEL_FIELDS(location)
    };
    struct DragUpdated {
        QPointF location;
        bool operator==(const DragUpdated&) const = default;
        VEL_FIELDS(location)
    };
    // `url` holds the dropped id as its text for tasks and events of this
    // program, the link itself otherwise.
    struct PerformDrop {
        QPointF location;
        QUrl url;
        PlannerDropKind kind = PlannerDropKind::link;
        double labelHeight = PlannerGeometry::kLabelHeight; // the grid's hour labels, at the text size
        // An event's block grabbed this far after its start moves by the pointer's travel.
        std::optional<double> grabMinutes;
        bool operator==(const PerformDrop&) const = default;
        VEL_FIELDS(location, url, kind, labelHeight, grabMinutes)
    };
#define VEL_DAY_EVENTS_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_DAY_EVENTS_CASE(CreateNewEvent)
    VEL_DAY_EVENTS_CASE(DeselectAllEvents)
    VEL_DAY_EVENTS_CASE(DeselectAllTasks)
    VEL_DAY_EVENTS_CASE(NewEventButtonTapped)
    VEL_DAY_EVENTS_CASE(NewTaskButtonTapped)
    VEL_DAY_EVENTS_CASE(DragExited)
#undef VEL_DAY_EVENTS_CASE

    VEL_ACTION(BackgroundTapped, DaySelected, DoubleTappedBackground, DragEntered, DragUpdated,
               PerformDrop, CreateNewEvent, DeselectAllEvents, DeselectAllTasks, NewEventButtonTapped,
               NewTaskButtonTapped, DragExited);

    static arch::Effect<Action> reduce(State& state, const Action& action);
};
