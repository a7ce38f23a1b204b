#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Components/DatePicker/DatePickerFeature.h"
#include "Components/Editor/EditorField.h"
#include "Components/RecurrencePicker/RecurrenceSelectionFeature.h"
#include "Tasks/Editor/ProjectSelectionFeature.h"
#include "VelCore/Models/Project.h"
#include "VelCore/Models/TaskDo.h"

#include <optional>
#include <variant>

class NotificationManager;

// The detail panel of one task: every edit is written into the editor's copy
// of the task at once and saved by an effect that re-reads the stored task,
// changes the edited fields and writes it back. Saves of one task run in the
// order of the edits. A save writes only the fields its edit changed, and the
// editor takes over what reaches the stored task from elsewhere.
struct TaskEditorFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<Project>> allProjects;
        DatePickerFeature::State datePickerState;
        Date endTimePickerDate;
        QString endTimeString;
        std::optional<EditorField> focusedField;
        QString id;
        bool isHoveringDelete = false;
        std::optional<ProjectSelectionFeature::State> projectSelectionState;
        std::optional<RecurrenceSelectionFeature::State> recurrenceSelectionState;
        QString reminderString;
        arch::Shared<QStringList> selectedTasks;
        Date startTimePickerDate;
        QString startTimeString;
        TaskDo task;

        State(Date endTimePickerDate, std::optional<EditorField> focusedField, QString id, bool isHoveringDelete,
              std::optional<ProjectSelectionFeature::State> projectSelectionState, QString reminderString,
              Date startTimePickerDate, TaskDo task);

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allProjects, datePickerState, endTimePickerDate, endTimeString, focusedField, id, isHoveringDelete,
                   projectSelectionState, recurrenceSelectionState, reminderString, selectedTasks, startTimePickerDate,
                   startTimeString, task)
    };

#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(ClearDeadlineButtonTapped)
    VEL_EMPTY_CASE(ClearReminderButtonTapped)
    VEL_EMPTY_CASE(ClearRepeatButtonTapped)
    VEL_EMPTY_CASE(ClearStartDateButtonTapped)
    VEL_EMPTY_CASE(ClearTimeButtonTapped)
    VEL_EMPTY_CASE(CloseEditorAndUpdateProject)
    VEL_EMPTY_CASE(CloseSelectors)
    VEL_EMPTY_CASE(DeadlineButtonTapped)
    VEL_EMPTY_CASE(DeleteButtonTapped)
    VEL_EMPTY_CASE(ProjectFieldPressed)
    VEL_EMPTY_CASE(ReminderButtonTapped)
    VEL_EMPTY_CASE(RecurrenceButtonTapped)
    VEL_EMPTY_CASE(StartDateButtonTapped)
    VEL_EMPTY_CASE(UpdateReminderString)
    VEL_EMPTY_CASE(UpdateEndTimeString)
    VEL_EMPTY_CASE(UpdateStartTimeString)
    VEL_EMPTY_CASE(SaveTaskNotes)
    VEL_EMPTY_CASE(SaveTaskTitle)
#undef VEL_EMPTY_CASE
    struct DatePickerAction {
        DatePickerFeature::Action action;
        bool operator==(const DatePickerAction&) const = default;
    };
    struct DateSelected {
        Date date;
        std::optional<EditorField> field;
        bool operator==(const DateSelected&) const = default;
    };
    struct DeleteButtonHovered {
        bool hover = false;
        bool operator==(const DeleteButtonHovered&) const = default;
    };
    struct TimeSelected {
        Date date;
        bool operator==(const TimeSelected&) const = default;
    };
    struct ProjectSelectionAction {
        ProjectSelectionFeature::Action action;
        bool operator==(const ProjectSelectionAction&) const = default;
    };
    struct RecurrenceSelectionAction {
        RecurrenceSelectionFeature::Action action;
        bool operator==(const RecurrenceSelectionAction&) const = default;
    };
    struct SetFocusedField {
        std::optional<EditorField> field;
        bool operator==(const SetFocusedField&) const = default;
    };
    struct UpdateEditor {
        QString newTaskID;
        TaskDo task;
        bool operator==(const UpdateEditor&) const = default;
    };
    // The stored task changed (another device's edit, another save):
    // `previous` is the stored copy the editor saw before.
    struct StoredTaskChanged {
        TaskDo task;
        TaskDo previous;
        bool operator==(const StoredTaskChanged&) const = default;
    };
    struct UpdateTaskTimes {
        Date startDate;
        Date endDate;
        bool operator==(const UpdateTaskTimes&) const = default;
    };

    VEL_ACTION(arch::BindingAction<State>, ClearDeadlineButtonTapped, ClearReminderButtonTapped,
               ClearRepeatButtonTapped, ClearStartDateButtonTapped, ClearTimeButtonTapped,
               CloseEditorAndUpdateProject, CloseSelectors, DatePickerAction, DateSelected,
               DeadlineButtonTapped, DeleteButtonHovered, DeleteButtonTapped, TimeSelected,
               ProjectFieldPressed, ProjectSelectionAction, ReminderButtonTapped,
               RecurrenceButtonTapped, RecurrenceSelectionAction, SetFocusedField,
               StartDateButtonTapped, UpdateEditor, UpdateReminderString, UpdateEndTimeString,
               UpdateStartTimeString, UpdateTaskTimes, SaveTaskNotes, SaveTaskTitle, StoredTaskChanged);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // Replaces the task's pending reminder: the title, and a body naming the
    // reminder's day and time ("Today, 09:30.", "Tomorrow, 09:30.", "Fri, 09:30.").
    static void replaceReminderNotification(NotificationManager& manager, Date date, const TaskDo& task,
                                            Date now);
    static QString reminderBody(Date date, Date now);
    // The recurrence of a picker choice; none for "Custom..." and unknown texts.
    static std::optional<Recurrence> recurrence(const QString& interval, std::optional<Date> startDate);
    // The editor's copy of the task after the stored one changed from
    // `previous` to `stored`: each field the editor still shows as it was
    // takes the stored value; a field edited here, or being typed in
    // (`focused`), keeps the editor's.
    static TaskDo followStored(const TaskDo& shown, const TaskDo& previous, const TaskDo& stored,
                               std::optional<EditorField> focused);
};
