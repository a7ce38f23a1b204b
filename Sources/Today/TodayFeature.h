#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Events/EventEditorFeature.h"
#include "Models/DateSpan.h"
#include "Models/SharedKeys.h"
#include "Planner/PlannerDay/PlannerDayFeature.h"
#include "Tasks/Editor/TaskEditorFeature.h"
#include "Today/TodayDisplayOptionSelector.h"

#include <QWidget>

#include <optional>
#include <variant>

class NotificationCenter;
class TaskDatabase;

namespace TodayKey {
// The project counted as current; the Today page clears it.
inline arch::Shared<std::optional<QString>> currentProject()
{
    return {arch::InMemoryKey<std::optional<QString>>(QStringLiteral("currentProject")), std::nullopt};
}
} // namespace TodayKey

// The Today page: a new inbox task opened in the editor, the task and event
// editors following the shared selections, and on each appearance the screen
// view, the reminder pass, calendar access and today's events, and the
// new-features check.
struct TodayFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<TaskDo>> allTasks = SharedKey::allTasks();
        arch::Shared<std::optional<QString>> currentProject = TodayKey::currentProject();
        arch::Shared<std::optional<DaySummary>> daySummary = SharedKey::daySummary();
        std::optional<EventEditorFeature::State> eventEditorState;
        bool showEventEditorSheet = false;
        // The timeline: the planner's day column for today, without its date title.
        PlannerDayFeature::State plannerDayState = todayTimeline();
        arch::Shared<QStringList> selectedEvents = SharedKey::selectedEvents();
        arch::Shared<QStringList> selectedTasks = SharedKey::selectedTasks();
        arch::Shared<bool> showPet = SharedKey::showPet();
        arch::Shared<bool> showNewFeatures = SharedKey::showNewFeatures();
        std::optional<TaskEditorFeature::State> taskEditorState;
        arch::Shared<UserInfo> userInfo = SharedKey::userInfo();
        std::optional<TodayDisplayOptionSelectorFeature::State> displayOptionSelectorState;
        bool showDisplayOptionsSheet = false;

        static PlannerDayFeature::State todayTimeline();

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allTasks, currentProject, daySummary, eventEditorState, showEventEditorSheet, plannerDayState,
                   selectedEvents, selectedTasks, showPet, showNewFeatures, taskEditorState, userInfo,
                   displayOptionSelectorState, showDisplayOptionsSheet)
    };

#define VEL_TODAY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_TODAY_CASE(AddTaskButtonTapped)
    VEL_TODAY_CASE(CloseEditor)
    VEL_TODAY_CASE(DeleteKeyPressed)
    VEL_TODAY_CASE(FinishTaskEdit)
    VEL_TODAY_CASE(OnAppear)
    VEL_TODAY_CASE(OnSelectedEventsChange)
    VEL_TODAY_CASE(OnSelectedTasksChange)
    VEL_TODAY_CASE(OnShownEventStored)
    VEL_TODAY_CASE(SetupNotifications)
    VEL_TODAY_CASE(TitleButtonTapped)
    VEL_TODAY_CASE(UpdateEvents)
    VEL_TODAY_CASE(UpdateNewFeaturesValues)
#undef VEL_TODAY_CASE
    struct EventEditorAction {
        EventEditorFeature::Action action;
        bool operator==(const EventEditorAction&) const = default;
    };
    struct PlannerDayAction {
        PlannerDayFeature::Action action;
        bool operator==(const PlannerDayAction&) const = default;
    };
    struct TaskEditorAction {
        TaskEditorFeature::Action action;
        bool operator==(const TaskEditorAction&) const = default;
    };
    struct DisplayOptionSelectorAction {
        TodayDisplayOptionSelectorFeature::Action action;
        bool operator==(const DisplayOptionSelectorAction&) const = default;
    };
    // The system calendar's answer for the event selected alone.
    struct SelectedEventFound {
        Event event;
        bool operator==(const SelectedEventFound&) const = default;
        VEL_FIELDS(event)
    };
    // The store refused the new task.
    struct AddTaskFailed {
        QString id;
        QString reason; // empty: no reason the user can act on
        bool operator==(const AddTaskFailed&) const = default;
        VEL_FIELDS(id, reason)
    };
    VEL_ACTION(arch::BindingAction<State>, EventEditorAction, PlannerDayAction, TaskEditorAction,
               DisplayOptionSelectorAction, AddTaskButtonTapped, CloseEditor, DeleteKeyPressed,
               FinishTaskEdit, OnAppear, OnSelectedEventsChange, OnSelectedTasksChange, OnShownEventStored,
               SetupNotifications, TitleButtonTapped, UpdateEvents, UpdateNewFeaturesValues,
               SelectedEventFound, AddTaskFailed);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // The new task "New Task" makes: inbox, now as start and creation date.
    static TaskDo newInboxTask(const QString& id, Date now);
    static TaskEditorFeature::State editorState(const TaskDo& task, Date now);

    // The reminder pass: fetches every stored task first; only then replaces
    // the pending task reminders (by task id) with one request for each open
    // task whose reminder lies ahead. Requests of other ids stay.
    static QCoro::Task<> scheduleTaskReminders(TaskDatabase taskDB, std::shared_ptr<NotificationCenter> center,
                                               std::function<Date()> now, QTimeZone zone);
    // The spans of start dates and deadlines of the tasks the page shows
    // when it appears with the list option `option` at `now`: the list's and
    // the timeline's day; none when the list may show a task of any day.
    static std::optional<QList<DateSpan>> shownTaskSpans(const QString& option, Date now, const QTimeZone& zone);
    // Those of the Today page when it is the selected page (with the stored
    // list option, the date and the time zone of the dependencies); none
    // when another page is.
    static std::optional<QList<DateSpan>> firstPageTaskSpans();
    // "Today, 09:05.", "Tomorrow, 09:05.", "Fri, 09:05.": the reminder's own day.
    static QString reminderBody(Date reminder, Date now, const QTimeZone& zone);
};
