#pragma once

#include "Events/LocationSuggestionListFeature.h"
#include "Events/StructuredLocation.h"

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "Components/Alert/RecurringEventDeletionView.h"
#include "Components/DatePicker/DatePickerFeature.h"
#include "Components/Editor/EditorField.h"
#include "Models/Event.h"
#include "Models/UserCalendar.h"

#include <QStringList>

#include <chrono>
#include <optional>
#include <tuple>
#include <variant>

// The detail panel of one calendar event. Every edit changes the editor's
// copy of the event at once and is written to the calendar that holds it: the
// system store or the event's online account. Writes of one event run one
// after another in the order of the edits, so the last edit wins.
struct EventEditorFeature {
    struct State {
        arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars;
        DatePickerFeature::State datePickerState;
        Event event;
        std::optional<EditorField> focusedField;
        bool isHoveringDelete = false;
        std::optional<QString> imageOnUrlField;
        arch::Shared<QStringList> selectedEvents;
        std::optional<LocationSuggestionListFeature::State> locationSuggestionListState;
        QString locationString;
        QString urlString;

        explicit State(Event event);
        // The times `events` hold for the shown event (moved or resized
        // elsewhere meanwhile), if they hold it.
        std::optional<std::tuple<Date, Date, bool>> storedTimes(const arch::IdentifiedArray<Event>& events) const;
        // Shows the stored event's times; the rest of the edit stays.
        void takeTimes(const Event& stored);
        // Stand-in of a scoped store whose parent no longer holds the state.
        State() : State(Event{}) {}

        // The month picker at rest: dark, with a "Clear" button, on `selectedDate`.
        static DatePickerFeature::State defaultDatePickerState(Date selectedDate);

        // The event's calendar in `allCalendars`, if it is there.
        std::optional<UserCalendar> calendar() const;
        // Only a calendar the user may write to can be edited; an event whose
        // calendar is unknown is shown read-only.
        bool isEditable() const;

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(allCalendars, datePickerState, event, focusedField, isHoveringDelete, imageOnUrlField,
                   selectedEvents, locationSuggestionListState, locationString, urlString)
    };

#define VEL_EMPTY_CASE(Name) \
    struct Name { bool operator==(const Name&) const = default; };
    VEL_EMPTY_CASE(CalendarFieldTapped)
    VEL_EMPTY_CASE(ClearLocationButtonTapped)
    VEL_EMPTY_CASE(CloseSelectors)
    VEL_EMPTY_CASE(DatePickerButtonTapped)
    VEL_EMPTY_CASE(DeleteButtonTapped)
    VEL_EMPTY_CASE(SaveAppleCalendarEvent)
    VEL_EMPTY_CASE(UpdateEditor)
    VEL_EMPTY_CASE(UpdateEventFields)
    VEL_EMPTY_CASE(UpdateLocationString)
    VEL_EMPTY_CASE(UpdateVideoCall)
    // The store has deleted the event: the selection goes, which closes the editor.
    VEL_EMPTY_CASE(EventDeleted)
#undef VEL_EMPTY_CASE
    struct CalendarSelected {
        QString calendarID;
        bool operator==(const CalendarSelected&) const = default;
    };
    struct DatePickerAction {
        DatePickerFeature::Action action;
        bool operator==(const DatePickerAction&) const = default;
    };
    struct DeleteButtonHovered {
        bool hover = false;
        bool operator==(const DeleteButtonHovered&) const = default;
    };
    struct DeleteRecurringButtonTapped {
        RecurringDeletionOption option = RecurringDeletionOption::thisEvent;
        bool operator==(const DeleteRecurringButtonTapped&) const = default;
    };
    struct LocationSuggestionListAction {
        LocationSuggestionListFeature::Action action;
        bool operator==(const LocationSuggestionListAction&) const = default;
    };
    struct SetFocusedField {
        std::optional<EditorField> field;
        bool operator==(const SetFocusedField&) const = default;
    };
    struct TimeSelected {
        Date date;
        bool operator==(const TimeSelected&) const = default;
    };
    struct UpdateEventNotes {
        QString newNotes;
        bool operator==(const UpdateEventNotes&) const = default;
    };
    struct UpdateEventTitle {
        QString newTitle;
        bool operator==(const UpdateEventTitle&) const = default;
    };
    struct UpdateEventTimes {
        Date startDate;
        Date endDate;
        bool operator==(const UpdateEventTimes&) const = default;
    };
    struct UpdateResponseStatus {
        ResponseStatus newStatus = ResponseStatus::none;
        bool operator==(const UpdateResponseStatus&) const = default;
    };
    // The store has taken the chosen location (none: the cleared one).
    struct LocationWritten {
        std::optional<StructuredLocation> location;
        bool operator==(const LocationWritten&) const = default;
    };
    // The store has moved the event; its identifier names the new calendar.
    struct CalendarMoved {
        QString calendarID;
        QString eventID;
        bool operator==(const CalendarMoved&) const = default;
    };

    VEL_ACTION(arch::BindingAction<State>, CalendarSelected, DatePickerAction, DeleteButtonHovered,
               DeleteRecurringButtonTapped, LocationSuggestionListAction, SetFocusedField,
               TimeSelected, UpdateEventNotes, UpdateEventTitle, UpdateEventTimes,
               UpdateResponseStatus, CalendarFieldTapped, ClearLocationButtonTapped, CloseSelectors,
               DatePickerButtonTapped, DeleteButtonTapped, SaveAppleCalendarEvent, UpdateEditor,
               UpdateEventFields, UpdateLocationString, UpdateVideoCall, EventDeleted,
               LocationWritten, CalendarMoved);

    static arch::Reducer<State, Action> body();
    static arch::Effect<Action> reduce(State& state, const Action& action);

    // How long typing in the title or link of a system event pauses before it is written.
    static constexpr std::chrono::milliseconds typingPause{600};

    // The event moved to the day of `picked`, keeping its times of day and its
    // length in days; none when a day cannot be formed.
    static std::optional<std::pair<Date, Date>> movedToDay(const Event& event, Date picked, const QTimeZone& zone);
};
