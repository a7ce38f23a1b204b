/*
 * Turns the event editor's actions into changes of its state and into writes to the event's
 * calendar. The reducer keeps the event as it was on arrival, edits the state, and returns an
 * effect that calls EventCalendarWrites for the system store or Google, depending on the event's
 * source. Typing is written after a pause, tracked by a generation counter shared between the
 * pausing effects. Dates, titles and notes change in the state at once, while a new location,
 * calendar or deletion takes hold only when the finished write sends a follow-up action.
 */
#include "Events/EventEditorFeature.h"

#include "Events/EventCalendarWrites.h"
#include "Events/EventLog.h"
#include "Events/VideoPlatform.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Models/SharedKeys.h"

#include <QHash>

VEL_ACTION_MEMBERS(EventEditorFeature)
bool EventEditorFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(EventEditorFeature::State)

using F = EventEditorFeature;
using E = arch::Effect<F::Action>;
using Outcome = EventCalendarWrites::Outcome;
using Report = EventCalendarWrites::Report;

namespace {

// Writes a change into the store's occurrence of the event shown (found on
// the day the event started when the action arrived); `onWritten` is sent
// once the store has taken it.
E systemChange(const Event& before, std::function<void(SystemEvent&)> change, Report report,
               std::optional<F::Action> onWritten = std::nullopt)
{
    // Dependencies are resolved while the effect is being built and then captured, as are copies
    // of the event's fields. The coroutine runs past the end of reduce(), so it must not refer to
    // the reducer's state.
    const auto control = arch::dependency<CalendarControlProvider>();
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    const QString entryID = before.id;
    const QString eventID = before.eventID;
    // The store is searched on the old start day. If the change moves the event from Monday to
    // Friday, the store still holds it on Monday when the lookup is made.
    const Date day = before.startDate;
    return E::run([control, clock, entryID, eventID, day, change, report,
                   onWritten](arch::Send<F::Action> send) -> QCoro::Task<> {
        auto write = EventCalendarWrites::changeSystemEvent(control, entryID, eventID, day, change, report, clock);
        const Outcome outcome = co_await write;
        // The follow-up is sent for `written` alone, which includes a change that left the store's
        // event as it was. After notFound or failed, the state stays as the reducer left it.
        if (outcome == Outcome::written && onWritten)
            send(*onWritten);
    });
}

// Sends no action back: the reducer has already put the new values in the state, and
// updateGoogleEvent() reports a failure itself. Writes that need a follow-up call it directly and
// check its result.
E googleUpdate(const Event& event, QList<GoogleCalendarEventField> updates, const char* log, const char* banner)
{
    const auto control = arch::dependency<GoogleCalendarControlProvider>();
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    return E::run([control, clock, event, updates, log, banner](arch::Send<F::Action>) -> QCoro::Task<> {
        auto write = EventCalendarWrites::updateGoogleEvent(control, event, updates, log, banner, clock);
        co_await write;
    });
}

// Gives a link only for text that parses strictly and has a scheme. The text "room 5" or a bare
// host name yields none, and so does blank text. Since copyEditableFields() assigns the result,
// none clears the link in the store's event.
std::optional<QUrl> linkOf(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (text.trimmed().isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

// Copies the editable fields of the editor's event into the store's event.
std::function<void(SystemEvent&)> copyEditableFields(const Event& event, const QString& urlString)
{
    // The closure owns copies of these values, since it may run after the typing pause, when the
    // editor's state has moved on or is gone.
    const Date start = event.startDate;
    const Date end = event.endDate;
    const QString title = event.title;
    const QString notes = event.notes;
    const std::optional<QUrl> url = linkOf(urlString);
    // All five fields are set whichever one was edited. When they match what the store holds,
    // changeSystemEvent() skips the save.
    return [start, end, title, notes, url](SystemEvent& e) {
        e.endDate = end;
        e.notes = notes;
        e.startDate = start;
        e.title = title;
        e.url = url;
    };
}

// The dates write of both sources, with the reports of the action that caused it.
E writeDates(const Event& before, const Event& after, Report system, const char* googleLog, const char* googleBanner)
{
    // Both dates are sent even if one of them is unchanged. `after` supplies the values, while
    // `before` is needed for the system store's lookup by day.
    const Date start = after.startDate;
    const Date end = after.endDate;
    if (after.source.isGoogleCalendar())
        return googleUpdate(after, {GoogleCalendarEventField::startDate(start), GoogleCalendarEventField::endDate(end)},
                            googleLog, googleBanner);
    return systemChange(before, [start, end](SystemEvent& e) {
        e.startDate = start;
        e.endDate = end;
    }, system);
}

// The generation of the latest keystroke of each event: a paused save that
// is no longer the latest leaves the write to the newer one.
QHash<QString, quint64>& typingGenerations()
{
    // Shared by all editors in the process, so a pause begun in one panel is still known after
    // that panel closes. System events use the plain entry id as key; Google events add a suffix
    // for the field.
    static QHash<QString, quint64> generations;
    return generations;
}

// A system event's title and link are written once typing pauses. The pause
// is not tied to the store, so closing the panel right after typing still
// writes the last text.
E saveWhenTypingPauses(const F::State& state)
{
    const QString entryID = state.event.id;
    // A missing entry starts at 0, so the first keystroke gets 1. If "a" gets 1 and "ab" gets 2
    // within the pause, the first save wakes, sees 2 instead of 1 and stops, and the second writes
    // "ab".
    const quint64 generation = ++typingGenerations()[entryID];
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    const auto control = arch::dependency<CalendarControlProvider>();
    // The event and its copied fields are taken now, for the case where no editor is left to ask
    // when the pause ends.
    const Event event = state.event;
    const auto copy = copyEditableFields(state.event, state.urlString);
    return E::run([clock, control, entryID, generation, event, copy](arch::Send<F::Action> send) -> QCoro::Task<> {
        co_await clock->sleep(F::typingPause);
        // value() gives 0 for an absent key, which equals no generation, as these start at 1.
        // Removing the entry is therefore how a submitted title calls off a waiting save.
        if (typingGenerations().value(entryID) != generation)
            co_return;
        // The entry has done its work once the latest save wakes, so it is removed and the table
        // does not keep one for each event ever edited.
        typingGenerations().remove(entryID);
        if (!send.isCancelled()) {
            // The editor is open: save what it holds now.
            send(F::SaveAppleCalendarEvent{});
            co_return;
        }
        // With the store gone, an action would reach no one, so the captured copy is written
        // directly. The report has no banner, and a failure here is only logged.
        auto write = EventCalendarWrites::changeSystemEvent(control, entryID, event.eventID, event.startDate, copy,
                                                            Report{"Error fetching event: %s"}, clock);
        co_await write;
    });
}

// An online event's title or notes are written once typing pauses, with the
// last text; a submit or leaving the field writes at once instead. Like the
// system store's save, the pause outlives the panel.
E writeGoogleWhenTypingPauses(const F::State& state, bool title)
{
    // Title and notes get separate keys, so typing in the notes does not call off a title still
    // waiting. With one key for both, the notes' newer generation would make the title's save
    // stop.
    const QString key = state.event.id + (title ? QStringLiteral("/summary") : QStringLiteral("/description"));
    const quint64 generation = ++typingGenerations()[key];
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    const auto control = arch::dependency<GoogleCalendarControlProvider>();
    const Event event = state.event;
    // The text is fixed at this keystroke. As only the latest generation goes on to write, the
    // text sent is the last one typed.
    const GoogleCalendarEventField field = title ? GoogleCalendarEventField::summary(state.event.title)
                                                 : GoogleCalendarEventField::description(state.event.notes);
    const char* log = title ? "Error updating event title: %s" : "Error updating event notes: %s";
    const char* banner = title ? "Error updating event title." : "Error updating event notes.";
    return E::run([clock, control, key, generation, event, field, log, banner](arch::Send<F::Action>) -> QCoro::Task<> {
        co_await clock->sleep(F::typingPause);
        if (typingGenerations().value(key) != generation)
            co_return;
        typingGenerations().remove(key);
        // This path needs no check for a closed editor: it writes the captured field itself and
        // sends no action either way.
        auto write = EventCalendarWrites::updateGoogleEvent(control, event, {field}, log, banner, clock);
        co_await write;
    });
}

// A written title or notes supersede their paused write still waiting.
void dropGoogleTypingPause(const Event& event, bool title)
{
    // The keys must be built exactly as in writeGoogleWhenTypingPauses(), or the paused write
    // would still find its generation and send the text a second time.
    typingGenerations().remove(event.id + (title ? QStringLiteral("/summary") : QStringLiteral("/description")));
}

// EventDeleted is sent only when the removal answers true; that action clears the selection. The
// source decides which of the two controls is looked up, so the other one is not touched.
E deleteEvent(const Event& event, std::optional<RecurringDeletionOption> option)
{
    const auto clock = arch::dependency<arch::MainQueueProvider>();
    if (event.source.isGoogleCalendar()) {
        const auto control = arch::dependency<GoogleCalendarControlProvider>();
        return E::run([control, clock, event, option](arch::Send<F::Action> send) -> QCoro::Task<> {
            auto removal = EventCalendarWrites::deleteGoogleEvent(control, event, option, clock);
            if (co_await removal)
                send(F::EventDeleted{});
        });
    }
    const auto control = arch::dependency<CalendarControlProvider>();
    return E::run([control, clock, event, option](arch::Send<F::Action> send) -> QCoro::Task<> {
        auto removal = EventCalendarWrites::deleteSystemEvent(control, event, option, clock);
        if (co_await removal)
            send(F::EventDeleted{});
    });
}

// For changes turned down before a write is started. Failures within a write show their banner
// through EventCalendarWrites instead.
void refuse(const char* banner)
{
    showWarning(LocalizedText(banner), std::nullopt, WarningType::error);
}

} // namespace

// The calendars and the selection are shared values, so the editor sees changes made elsewhere and
// its own change of the selection is seen there too. The picker starts on the current date and is
// set to the event's day when it is opened.
F::State::State(Event e)
    : allCalendars(SharedKey::allCalendars()),
      datePickerState(defaultDatePickerState(arch::dependency<arch::DateProvider>()())),
      event(std::move(e)),
      selectedEvents(SharedKey::selectedEvents())
{
}

// Reads start, end and all-day flag from the given list's copy of this event, matched by entry id.
// An event missing from the list gives none, which a caller can tell apart from changed times.
std::optional<std::tuple<Date, Date, bool>> F::State::storedTimes(const arch::IdentifiedArray<Event>& events) const
{
    const Event* stored = events.byId(event.id);
    if (!stored)
        return std::nullopt;
    return std::make_tuple(stored->startDate, stored->endDate, stored->isAllDay);
}

// Takes over just the three time fields, so a title, notes or link being edited is left as typed.
void F::State::takeTimes(const Event& stored)
{
    event.startDate = stored.startDate;
    event.endDate = stored.endDate;
    event.isAllDay = stored.isAllDay;
}

// Each call gives a fresh picker on the given date, with the editor's dark look and no time field.
// It is used at the start and again on each opening and closing, so a half-made choice does not
// carry over.
DatePickerFeature::State F::State::defaultDatePickerState(Date selectedDate)
{
    DatePickerFeature::State picker = DatePickerFeature::State::withNewRange(selectedDate);
    picker.appearance = DatePickerAppearance::dark;
    picker.clearButtonState = ClearButton::State{};
    picker.currentMonthDifference = 0;
    picker.includeTimeSelected = false;
    picker.monthTitle.clear();
    picker.pickerVisibility = false;
    picker.startTimeString.clear();
    return picker;
}

std::optional<UserCalendar> F::State::calendar() const
{
    // `found` points into this local list, so the calendar is returned as a copy and not as a
    // pointer.
    const arch::IdentifiedArray<UserCalendar> calendars = allCalendars.value();
    if (const UserCalendar* found = calendars.byId(event.calendarID))
        return *found;
    return std::nullopt;
}

bool F::State::isEditable() const
{
    // An event of a calendar file that holds several is read-only: writing it would rewrite the others.
    if (event.source.isAppleCalendar() && VdirCalendarFolder::isInSharedFile(event.eventID))
        return false;
    // An event whose calendar is not in the list is not editable, since no role is known for it.
    // Of the known ones, reader and freeBusyReader are turned down.
    const std::optional<UserCalendar> found = calendar();
    return found && found->accessRole != AccessRole::reader && found->accessRole != AccessRole::freeBusyReader;
}

// Shifts start and end by the same number of days and keeps their clock times. An event from
// Monday 22:00 to Tuesday 01:00, with Friday picked, gives 4 days and runs from Friday 22:00 to
// Saturday 01:00. An invalid date on either side gives none.
std::optional<std::pair<Date, Date>> F::movedToDay(const Event& event, Date picked, const QTimeZone& zone)
{
    const QDateTime start = event.startDate.toQDateTime(zone);
    const QDateTime end = event.endDate.toQDateTime(zone);
    // Only the day of the picked date counts, and it is read in the same zone as the event.
    // Another zone could put a late hour on the next day.
    const QDate day = picked.toQDateTime(zone).date();
    if (!start.isValid() || !end.isValid() || !day.isValid())
        return std::nullopt;
    const qint64 days = start.date().daysTo(day);
    // The times are rebuilt from hour, minute and second, which drops milliseconds.
    const QTime startTime(start.time().hour(), start.time().minute(), start.time().second());
    const QTime endTime(end.time().hour(), end.time().minute(), end.time().second());
    // Day and clock time are joined in the zone instead of adding seconds. Over a change to summer
    // time, adding 24 hours a day would turn 09:00 into 10:00.
    const QDateTime newStart(day, startTime, zone);
    const QDateTime newEnd(end.date().addDays(days), endTime, zone);
    if (!newStart.isValid() || !newEnd.isValid())
        return std::nullopt;
    return std::pair{Date::fromQDateTime(newStart), Date::fromQDateTime(newEnd)};
}

arch::Reducer<F::State, F::Action> F::body()
{
    arch::Reducer<State, Action> core = &F::reduce;
    // The suggestion list's reducer is tied to an optional state, which is set when the location
    // field gets the focus and reset once a location is written.
    auto withSuggestions = arch::ifLet<LocationSuggestionListFeature>(
        core, &State::locationSuggestionListState, arch::caseOf<Action, LocationSuggestionListAction>());
    // The binding reducer is listed ahead of the core, whose BindingAction case reads the typed
    // text from the state and not from the action.
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::scope<DatePickerFeature>(&State::datePickerState, arch::caseOf<Action, DatePickerAction>()),
        withSuggestions,
    });
}

// Each case edits the state directly and returns the work still to be done. Cases that write pass
// `before` to the system store and the edited event to Google, so `before` has to stay unchanged
// throughout.
arch::Effect<F::Action> F::reduce(State& state, const Action& action)
{
    // The event as it was when the action arrived: the store finds it on that day.
    const Event before = state.event;
    const bool google = before.source.isGoogleCalendar();
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) {
                // The binding action is not inspected; the focused field tells what is being
                // typed. Title and notes matter separately only for Google, as the system save
                // copies all the editable fields.
                const bool title = state.focusedField == EditorField::title;
                const bool notes = state.focusedField == EditorField::notes;
                if (!title && !notes && state.focusedField != EditorField::link)
                    return E::none();
                // An online event's link is never written.
                if (google)
                    return title || notes ? writeGoogleWhenTypingPauses(state, title) : E::none();
                // The copy follows the typed link, so the link shown after
                // submit is the one written, not the one the event had.
                if (state.focusedField == EditorField::link)
                    state.event.url = linkOf(state.urlString);
                return saveWhenTypingPauses(state);
            },
            [&](const CalendarSelected& a) {
                // Choosing the calendar the event is already in needs no write.
                if (a.calendarID == before.calendarID)
                    return E::none();
                // This local list must outlive `target`, which points into it. A calendar missing
                // from it is not refused here for a system event: moveSystemEvent() checks the id
                // against the store's own calendars.
                const arch::IdentifiedArray<UserCalendar> calendars = state.allCalendars.value();
                const UserCalendar* target = calendars.byId(a.calendarID);
                // An event lives in the calendars of its own source: moving it
                // elsewhere would be a new event, which this editor does not make.
                if (google || (target && !target->calendarSource.isAppleCalendar())) {
                    qCCritical(lcEventEditorFeature, "Error updating event calendar: %s",
                               "the calendar belongs to another source");
                    refuse("Error updating event calendar.");
                    return E::none();
                }
                const auto control = arch::dependency<CalendarControlProvider>();
                const auto clock = arch::dependency<arch::MainQueueProvider>();
                const QString entryID = before.id;
                const QString eventID = before.eventID;
                const QString calendarID = a.calendarID;
                // The calendar in the state is left alone until the store has moved the event, so
                // a refused move keeps the old one shown. CalendarMoved then brings the calendar
                // and the new identifier together.
                return E::run([control, clock, entryID, eventID, calendarID](arch::Send<Action> send) -> QCoro::Task<> {
                    auto move = EventCalendarWrites::moveSystemEvent(control, entryID, eventID, calendarID, clock);
                    const std::optional<QString> moved = co_await move;
                    if (moved)
                        send(CalendarMoved{calendarID, *moved});
                });
            },
            [&](const DatePickerAction& a) {
                // Other picker actions, such as turning the month, concern the picker's own state
                // and cause no write.
                const auto* picked = std::get_if<DatePickerFeature::DateSelected>(&a.action);
                if (!picked)
                    return E::none();
                const auto moved = movedToDay(before, picked->date, arch::dependency<arch::CalendarProvider>().timeZone);
                if (!moved)
                    return E::none();
                // The new dates show at once. `before` still carries the old day, by which
                // writeDates() finds the event in the system store.
                state.event.startDate = moved->first;
                state.event.endDate = moved->second;
                return writeDates(before, state.event,
                                  Report{"Error saving EKEvent after date change: %s", "Error updating event date.",
                                         nullptr, true},
                                  "Error updating event date: %s", "Error updating event date.");
            },
            [&](const DeleteButtonHovered& a) {
                state.isHoveringDelete = a.hover;
                return E::none();
            },
            [&](const DeleteRecurringButtonTapped& a) {
                // The selection goes once the event is gone, so a refused delete leaves the editor open.
                return deleteEvent(before, a.option);
            },
            [&](const LocationSuggestionListAction& a) {
                const auto* selected = std::get_if<LocationSuggestionListFeature::LocationSelected>(&a.action);
                if (!selected)
                    return E::none();
                // Only the title goes to the system store. The full location travels in
                // LocationWritten, which updates the editor after the write.
                const std::optional<QString> title = selected->location.title;
                if (google) {
                    // The event takes the location once its account has it, as the system store's does.
                    const auto control = arch::dependency<GoogleCalendarControlProvider>();
                    const auto clock = arch::dependency<arch::MainQueueProvider>();
                    const Event event = before;
                    const StructuredLocation location = selected->location;
                    return E::run([control, clock, event, location](arch::Send<Action> send) -> QCoro::Task<> {
                        auto write = EventCalendarWrites::updateGoogleEvent(
                            control, event, {GoogleCalendarEventField::location(location.title.value_or(QString()))},
                            "Error updating event location: %s", "Error updating event location.", clock);
                        // After a failed update nothing is sent, so the old location stays and the
                        // suggestion list remains open for another choice.
                        if (co_await write)
                            send(LocationWritten{location});
                    });
                }
                return systemChange(before, [title](SystemEvent& e) { e.locationTitle = title; },
                                    Report{"Error updating event location: %s"},
                                    LocationWritten{selected->location});
            },
            [&](const SetFocusedField& a) {
                // Each time the location field is focused, the suggestions start from a new state,
                // so results of an earlier search are not shown.
                if (a.field == EditorField::location)
                    state.locationSuggestionListState = LocationSuggestionListFeature::State{};
                state.focusedField = a.field;
                return E::none();
            },
            [&](const TimeSelected& a) {
                // The focused field tells which time was picked. A new start keeps the length:
                // 10:00 to 11:00 with 14:00 picked becomes 14:00 to 15:00. A new end moves the end
                // alone.
                if (state.focusedField == EditorField::startTime) {
                    const double length = before.endDate.timeIntervalSince(before.startDate);
                    state.event.startDate = a.date;
                    state.event.endDate = a.date.addingTimeInterval(length);
                } else if (state.focusedField == EditorField::endTime) {
                    state.event.endDate = a.date;
                }
                // The focus is cleared only after the branches above have read it; the other order
                // would lose which time was meant.
                state.focusedField.reset();
                // No text is given for a log line, so a failed system write shows the banner
                // alone, also when the event is gone. The Google texts are passed separately
                // below.
                const Report refused{nullptr, "Error updating event times.", nullptr, true};
                // The text fields are refreshed without waiting for the calendar's answer, as
                // nothing in them depends on the write.
                return E::merge(writeDates(before, state.event, refused, "Error updating event times: %s",
                                           "Error updating event times."),
                                E::send(UpdateEventFields{}));
            },
            [&](const UpdateEventNotes& a) {
                state.event.notes = a.newNotes;
                if (google) {
                    // The paused write holds an earlier text. Left waiting, it could reach the
                    // service after this one and bring the older notes back.
                    dropGoogleTypingPause(before, false);
                    return googleUpdate(state.event, {GoogleCalendarEventField::description(a.newNotes)},
                                        "Error updating event notes: %s", "Error updating event notes.");
                }
                const QString notes = a.newNotes;
                // Only the notes are set on the store's event, so its other fields keep what the
                // store has.
                return systemChange(before, [notes](SystemEvent& e) { e.notes = notes; },
                                    Report{"Error saving EKEvent after notes update: %s", "Error updating event notes.",
                                           nullptr, true});
            },
            [&](const UpdateEventTitle& a) {
                state.event.title = a.newTitle;
                if (google) {
                    dropGoogleTypingPause(before, true);
                    return googleUpdate(state.event, {GoogleCalendarEventField::summary(a.newTitle)},
                                        "Error updating event title: %s", "Error updating event title.");
                }
                // A submitted title supersedes a paused save still waiting.
                typingGenerations().remove(before.id);
                const QString title = a.newTitle;
                // The store's event takes just the title here, unlike the paused save, which
                // copies all five editable fields.
                return systemChange(before, [title](SystemEvent& e) { e.title = title; },
                                    Report{nullptr, "Error updating event title.",
                                           "Could not fetch EKEvent for required id and date", true});
            },
            [&](const UpdateEventTimes& a) {
                // Both times come with the action, so the focused field plays no part and is left
                // as it is.
                state.event.startDate = a.startDate;
                state.event.endDate = a.endDate;
                return writeDates(before, state.event, Report{nullptr, "Error updating event times.", nullptr, true},
                                  "Error updating event times: %s", "Error updating event times.");
            },
            [&](const UpdateResponseStatus& a) {
                // Looks for the first attendee marked as self; -1 stands for none found.
                qsizetype self = -1;
                for (qsizetype i = 0; i < state.event.attendees.size(); ++i)
                    if (state.event.attendees[i].isSelf) {
                        self = i;
                        break;
                    }
                // A missing entry is logged and does not end the case. For Google the reply is
                // still sent, as the update carries the status and no attendee index.
                if (self < 0)
                    qCCritical(lcEventEditorFeature, "Self attendee not found in event attendees.");
                if (!google) {
                    // The system store keeps no replies of ours: say so rather than show one that is not kept.
                    refuse("Error updating response status.");
                    return E::none();
                }
                // The index is used only when an entry was found, so an event without a self
                // attendee is not read out of range.
                if (self >= 0)
                    state.event.attendees[self].status = a.newStatus;
                return googleUpdate(state.event, {GoogleCalendarEventField::attendeeResponseStatus(a.newStatus)},
                                    "Error updating response status: %s", "Error updating response status.");
            },
            [&](const CalendarFieldTapped&) {
                state.focusedField = EditorField::calendarSelection;
                return E::none();
            },
            [&](const ClearLocationButtonTapped&) {
                if (google) {
                    const auto control = arch::dependency<GoogleCalendarControlProvider>();
                    const auto clock = arch::dependency<arch::MainQueueProvider>();
                    const Event event = before;
                    return E::run([control, clock, event](arch::Send<Action> send) -> QCoro::Task<> {
                        auto write = EventCalendarWrites::updateGoogleEvent(
                            control, event, {GoogleCalendarEventField::location(QString())},
                            "Error clearing event location: %s", "Error clearing event location.", clock);
                        // Clearing takes the same route as setting: the shown location goes once
                        // the account has accepted the change. An empty `location` in the action
                        // stands for cleared.
                        if (co_await write)
                            send(LocationWritten{std::nullopt});
                    });
                }
                // The optional title is reset, which gives the event no location at all rather
                // than a blank one. LocationWritten follows only after the store has taken it.
                return systemChange(before, [](SystemEvent& e) { e.locationTitle.reset(); },
                                    Report{"Error clearing event location: %s"}, LocationWritten{std::nullopt});
            },
            [&](const CloseSelectors&) {
                state.focusedField.reset();
                return E::none();
            },
            [&](const DatePickerButtonTapped&) {
                // The button toggles the picker. Closing puts the picker back on the current date,
                // and opening sets it to the event's start day, so the month shown fits the event.
                if (state.focusedField == EditorField::startDate) {
                    state.focusedField.reset();
                    state.datePickerState = State::defaultDatePickerState(arch::dependency<arch::DateProvider>()());
                } else {
                    state.focusedField = EditorField::startDate;
                    state.datePickerState = State::defaultDatePickerState(state.event.startDate);
                }
                return E::none();
            },
            [&](const DeleteButtonTapped&) { return deleteEvent(before, std::nullopt); },
            [&](const SaveAppleCalendarEvent&) {
                // Returning nothing for Google lets LocationWritten and the typing pause send this
                // action without checking the source themselves.
                if (google)
                    return E::none();
                // This case does not edit the event, so `before` has the same start day as the
                // values being written. Text typed since the pause began is included, as the state
                // is read now.
                return systemChange(before, copyEditableFields(state.event, state.urlString),
                                    Report{"Error fetching event: %s"});
            },
            [&](const UpdateEditor&) { return E::send(UpdateEventFields{}); },
            [&](const UpdateEventFields&) {
                // The two texts are refreshed one after the other, with the spring animation given
                // to the location step alone.
                return E::concatenate(E::send(UpdateLocationString{}, arch::Animation::spring(150)),
                                      E::send(UpdateVideoCall{}));
            },
            [&](const UpdateLocationString&) {
                // An event without a location leaves the text as it is; clearing the text is done
                // by LocationWritten.
                if (state.event.location)
                    state.locationString = *state.event.location;
                return E::none();
            },
            [&](const UpdateVideoCall&) {
                // Here, in contrast to the location, an event without a link empties the field.
                // The icon is chosen from the new text, so the text has to be set first.
                state.urlString = state.event.url ? state.event.url->toString() : QString();
                state.imageOnUrlField = videoPlatformIcon(state.urlString);
                return E::none();
            },
            [&](const EventDeleted&) {
                // The selection is shared, so emptying it takes the deleted event out of it
                // everywhere that reads it. It is cleared as a whole, without searching for this
                // event's id.
                state.selectedEvents.set({});
                return E::none();
            },
            [&](const LocationWritten& a) {
                // With no location, the text must be cleared here, because UpdateLocationString
                // copies a location only when there is one.
                if (!a.location) {
                    state.event.location.reset();
                    state.locationString.clear();
                    return E::send(SaveAppleCalendarEvent{});
                }
                state.event.location = a.location->title;
                // Dropping the suggestions and the focus closes the location field. It happens
                // here and not on the click, so a failed write leaves both in place.
                state.locationSuggestionListState.reset();
                state.focusedField.reset();
                // The save comes first in the chain. For a system event it writes the remaining
                // editable fields, as the location itself is already in the store; for Google it
                // does nothing. The text field then takes the new title.
                return E::concatenate(E::send(SaveAppleCalendarEvent{}), E::send(UpdateLocationString{}));
            },
            [&](const CalendarMoved& a) {
                // Both must change together: the old identifier names the previous calendar, and
                // the next lookup with it would miss the moved event. The entry id is left alone,
                // so later writes still queue behind earlier ones under the same key.
                state.event.calendarID = a.calendarID;
                state.event.eventID = a.eventID;
                return E::none();
            },
        },
        action);
}
