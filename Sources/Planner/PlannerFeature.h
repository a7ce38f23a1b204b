#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Components/DatePicker/DatePickerFeature.h"
#include "Events/EventEditorFeature.h"
#include "Models/SharedKeys.h"
#include "Planner/PlannerDay/PlannerDayFeature.h"
#include "Planner/PlannerWeek/PlannerWeekFeature.h"
#include "Tasks/Editor/TaskEditorFeature.h"

#include <optional>
#include <variant>

// The planner page: the shared date selection and display range, the day
// and week children, the side panel's month picker, the editors beside the
// grid and the page's pop-up flags. Navigation tells the children which date
// to show by actions; the children load their events themselves.
struct PlannerFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Event>> allEvents = SharedKey::allEvents();
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        arch::Shared<std::optional<QString>> currentProject = currentProjectKey();
        DatePickerFeature::State datePickerState;
        arch::Shared<Date> displayStartDate = SharedKey::displayStartDate();
        arch::Shared<Date> displayEndDate = SharedKey::displayEndDate();
        arch::Shared<QStringList> draggedEvents = SharedKey::draggedEvents();
        std::optional<EventEditorFeature::State> eventEditorState;
        double hourHeight = 60;
        PlannerDayFeature::State plannerDayState;
        PlannerWeekFeature::State plannerWeekState;
        std::optional<QString> scrollPosition;
        arch::Shared<Date> selectedDate = SharedKey::selectedDate();
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        bool showDatePicker = false;
        bool showCalendarSelection = false;
        bool showEventEditorSheet = false;
        bool showTaskEditorSheet = false;
        bool showPlannerLayoutSelection = false;
        std::optional<TaskEditorFeature::State> taskEditorState;
        arch::Shared<PlannerLayout> plannerLayout = SharedKey::plannerLayout();

        // Stand-in for a scoped store whose parent no longer holds the state;
        // touches no shared key.
        State();
        // The page's one state: moves the shared display range to the week of
        // the current `selectedDate`.
        State(std::optional<EventEditorFeature::State> eventEditorState, double hourHeight);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allEvents, allTasks, currentProject, datePickerState, displayStartDate, displayEndDate,
                   draggedEvents, eventEditorState, hourHeight, plannerDayState, plannerWeekState, scrollPosition,
                   selectedDate, selectedEvents, selectedTasks, showDatePicker, showCalendarSelection,
                   showEventEditorSheet, showTaskEditorSheet, showPlannerLayoutSelection, taskEditorState,
                   plannerLayout)
    };

    // The in-memory key of the project page shown last (none: no project).
    static arch::Shared<std::optional<QString>> currentProjectKey();

    struct DatePickerAction {
        DatePickerFeature::Action action;
        bool operator==(const DatePickerAction&) const = default;
    };
    struct EventEditorAction {
        EventEditorFeature::Action action;
        bool operator==(const EventEditorAction&) const = default;
    };
    struct NewDaySelected {
        Date date;
        bool operator==(const NewDaySelected&) const = default;
        VEL_FIELDS(date)
    };
    struct PlannerDayAction {
        PlannerDayFeature::Action action;
        bool operator==(const PlannerDayAction&) const = default;
    };
    struct PlannerDaysAction {
        arch::IdentifiedAction<QString, PlannerDayFeature::Action> action;
        bool operator==(const PlannerDaysAction&) const = default;
    };
    struct PlannerWeekAction {
        PlannerWeekFeature::Action action;
        bool operator==(const PlannerWeekAction&) const = default;
    };
    struct TaskEditorAction {
        TaskEditorFeature::Action action;
        bool operator==(const TaskEditorAction&) const = default;
    };
    struct AddTaskFailed {
        QString id;
        bool operator==(const AddTaskFailed&) const = default;
        VEL_FIELDS(id)
    };
    struct UpdatePlannerLayout {
        PlannerLayout newLayout;
        bool operator==(const UpdatePlannerLayout&) const = default;
        VEL_FIELDS(newLayout)
    };
#define VEL_PLANNER_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_PLANNER_CASE(BackgroundTapped)
    VEL_PLANNER_CASE(CalendarSelectionButtonTapped)
    VEL_PLANNER_CASE(CloseSelectors)
    VEL_PLANNER_CASE(FinishEdits)
    VEL_PLANNER_CASE(NewTaskButtonTapped)
    VEL_PLANNER_CASE(NextButtonTapped)
    VEL_PLANNER_CASE(PreviousButtonTapped)
    VEL_PLANNER_CASE(RequestCalendarAccess)
    VEL_PLANNER_CASE(OnAppear)
    VEL_PLANNER_CASE(OnSelectedDateChange)
    VEL_PLANNER_CASE(OnSelectedEventsChange)
    VEL_PLANNER_CASE(OnSelectedTasksChange)
    VEL_PLANNER_CASE(SelectPlannerLayoutButtonTapped)
    VEL_PLANNER_CASE(TodayButtonTapped)
    VEL_PLANNER_CASE(UpdatePlanner)
#undef VEL_PLANNER_CASE

    VEL_ACTION(arch::BindingAction<State>, DatePickerAction, EventEditorAction, NewDaySelected,
               PlannerDayAction, PlannerDaysAction, PlannerWeekAction, TaskEditorAction,
               UpdatePlannerLayout, BackgroundTapped, CalendarSelectionButtonTapped, CloseSelectors,
               FinishEdits, NextButtonTapped, PreviousButtonTapped, RequestCalendarAccess, OnAppear,
               OnSelectedDateChange, OnSelectedEventsChange, OnSelectedTasksChange,
               SelectPlannerLayoutButtonTapped, TodayButtonTapped, UpdatePlanner,
               NewTaskButtonTapped, AddTaskFailed);

    // The date a step of `layout` moves to: a calendar day in the day
    // layout, seven in every other (they all show the week board); the
    // wall-clock time stays.
    static Date steppedDate(Date date, PlannerLayout layout, int direction, const arch::CalendarValue& calendar);
    // A new open task of the inbox on `day`, without a time of day.
    static TaskDo newTask(const QString& id, Date now, Date day);
    // The side panel's picker whose marked range is the display range.
    static DatePickerFeature::State pickerState(Date selectedDate, arch::Shared<Date> end, arch::Shared<Date> start);

    // The day pager's two-way binding of the shared `selectedDate`.
    static arch::BindingAction<State> selectedDateBinding(Date date);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);
};
