/*
 * Works out where an event block stands in its day column and carries an edge drag from preview to
 * written calendar entry. OnTopDrag and OnBottomDrag change only the preview, measured from the
 * size recorded at the first step. PerformLengthUpdate turns the preview into new times, shows
 * them at once and starts an asynchronous write, to Google or to the system calendar by the
 * event's source. The write ends in LengthUpdated, which takes over the stored times, or in
 * LengthUpdateFailed, which restores the event it started from.
 */
#include "Planner/Event/EventFeature.h"

#include "Arch/BuiltinDependencies.h"
#include "Arch/Reducer.h"
#include "Components/Warning/WarningHelper.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/Google/GoogleKeys.h"
#include "Data/Calendar/System/CalendarControl.h"
#include "Planner/Event/EventUtils.h"
#include "Planner/PlannerLog.h"
#include "Style/Theme/Theme.h"

#include <cmath>

VEL_ACTION_MEMBERS(EventFeature)
bool EventFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(EventFeature::State)

namespace {

// The part of `event` that the block's day shows: a timed event across
// midnight is drawn in each of its days' columns.
std::pair<Date, Date> shownPart(const EventFeature::State& state, const Event& event, const arch::CalendarValue& calendar)
{
    // All-day events, and states without a day, keep their full span. Otherwise an event from
    // 23:00 to 01:00 gives 00:00 to 01:00 on its second day.
    if (event.isAllDay || state.date == Date())
        return {event.startDate, event.endDate};
    return EventUtils::partOnDay(event.startDate, event.endDate, state.date, calendar);
}

} // namespace

// Members are initialised in the order of their declaration, so color is copied out before e is
// moved into event; from then on the body reads the event member. The date must be set before
// shownPart() is called on the half-built state. With an hour height of 60 an all-day block is 20
// high and a one-hour block 58.
EventFeature::State::State(Event e, Date date, double frameWidth, double hourHeight, int indentationIndex,
                           int sameStartHourCount, int sameStartHourIndex)
    : color(e.color), date(date), event(std::move(e)), frameWidth(frameWidth), hourHeight(hourHeight),
      indentationIndex(indentationIndex), sameStartHourCount(sameStartHourCount),
      sameStartHourIndex(sameStartHourIndex)
{
    const auto calendar = arch::dependency<arch::CalendarProvider>();
    id = event.id;
    eventID = event.eventID;
    const auto [from, to] = shownPart(*this, event, calendar);
    eventHours = EventUtils::eventHours(from, to);
    eventHeight = event.isAllDay ? hourHeight / 3 : EventUtils::eventHeight(eventHours, hourHeight);
    yPosition = EventUtils::yPosition(from, eventHeight, hourHeight, calendar);
    timeYPosition = yPosition;
    const QColor base = Theme::colorFromHex(color);
    darkModeTextColor = EventUtils::hexColorString(base);
    lightModeTextColor = EventUtils::halfBrightnessHexColorString(base);
}

// With an hour height of 60 a step is 15 points, so -40 gives -2. The negated test also catches a
// step that is not a number, and a translation that is not finite gives 0, because converting such
// a value to int is undefined.
int EventFeature::quarterSteps(float yTranslation, double hourHeight)
{
    const float step = float(hourHeight) * 0.25f;
    if (!(step > 0) || !std::isfinite(yTranslation))
        return 0;
    return int(yTranslation / step);
}

// For one hour the floor is ceil(-3) / 4 = -0.75, which leaves 15 minutes. For 0.6 hours it is
// ceil(-1.4) / 4 = -0.25, which leaves 21 minutes. For 0.1 hours the ceiling is positive, so the
// min makes the floor 0. Growth has no limit here.
float EventFeature::boundedHoursToAdd(float hoursToAdd, float eventHours)
{
    // The fewest quarter hours the item may lose and still last 15 minutes.
    const float least = std::min(0.0f, std::ceil(1.0f - 4.0f * eventHours) * 0.25f);
    return std::max(hoursToAdd, least);
}

namespace {

using F = EventFeature;

// The block drawn for `event` as it is, with no drag in progress.
void resetGeometry(F::State& state, const arch::CalendarValue& calendar)
{
    // Repeats the formulas of the State constructor; the two have to stay in step, or a block
    // would jump after a failed write.
    const auto [from, to] = shownPart(state, state.event, calendar);
    state.eventHours = EventUtils::eventHours(from, to);
    state.eventHeight =
        state.event.isAllDay ? state.hourHeight / 3 : EventUtils::eventHeight(state.eventHours, state.hourHeight);
    state.yPosition = EventUtils::yPosition(from, state.eventHeight, state.hourHeight, calendar);
    state.timeYPosition = state.yPosition;
}

// Records the size only at the first step of a drag. Each later step adds its total translation to
// this record, so the changes do not pile up on one another.
void beginResize(F::State& state)
{
    if (!state.yPositionBeforeResize)
        state.yPositionBeforeResize = state.yPosition;
    if (!state.verticalSizeBeforeResize)
        state.verticalSizeBeforeResize = state.eventHeight;
}

// Clearing the records lets the next drag take fresh ones; a leftover height would make it start
// from the old size.
void endResize(F::State& state)
{
    state.isDragging = false;
    state.yPositionBeforeResize.reset();
    state.verticalSizeBeforeResize.reset();
    state.hoursToAdd = 0;
}

} // namespace

arch::Effect<EventFeature::Action> EventFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const OnBottomDrag& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                beginResize(state);
                state.hoursToAdd =
                    boundedHoursToAdd(float(quarterSteps(a.yTranslation, state.hourHeight)) * 0.25f, state.eventHours);
                state.eventHeight = double(state.hoursToAdd) * state.hourHeight + *state.verticalSizeBeforeResize;
                // yPosition is the block's centre, so it has to move by half the growth for the
                // top edge to stay. Dragging a one-hour block 40 points down at 60 an hour adds
                // two steps, taking the height from 58 to 88 and the centre down by 15.
                state.yPosition = EventUtils::yPosition(shownPart(state, state.event, calendar).first, state.eventHeight,
                                                        state.hourHeight, calendar);
                return E::none();
            },
            [&](const OnTopDrag& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                beginResize(state);
                // Dragging up is a negative translation but lengthens the event, hence the minus:
                // 30 points up at 60 an hour adds half an hour.
                state.hoursToAdd =
                    boundedHoursToAdd(float(quarterSteps(a.yTranslation, state.hourHeight)) * -0.25f, state.eventHours);
                state.eventHeight = double(state.hoursToAdd) * state.hourHeight + *state.verticalSizeBeforeResize;
                // The bottom edge stays; the top follows the previewed start.
                const Date start = shownPart(state, state.event, calendar)
                                       .first.addingTimeInterval(double(int(state.hoursToAdd * -60.0f)) * 60);
                state.yPosition = EventUtils::yPosition(start, state.eventHeight, state.hourHeight, calendar);
                return E::none();
            },
            [&](const PerformLengthUpdate& a) {
                const auto calendar = arch::dependency<arch::CalendarProvider>();
                const bool top = a.edge == EventEdge::top;
                // Signed movement of the edge in time, where positive is later: a top drag that
                // adds half an hour gives -30. It has to be read before endResize() sets
                // hoursToAdd to 0.
                const int minutes = int(state.hoursToAdd * (top ? -60.0f : 60.0f));
                const Event original = state.event;
                // The edge goes where it was dragged to: on a day that shows part of an event
                // across midnight, from where that part's edge stood.
                const auto [partFrom, partTo] = shownPart(state, original, calendar);
                // Take an event from Monday 22:00 to Wednesday 10:00, its top dragged down one
                // hour in Tuesday's column. The part starts 2 hours after the event, so the shift
                // is 3 hours and the start becomes Tuesday 01:00. Without movement the shift must
                // be 0, since the part's offset alone would cut the event at midnight.
                const double shift = minutes == 0 ? 0.0
                    : top ? partFrom.timeIntervalSince(original.startDate) + minutes * 60.0
                          : partTo.timeIntervalSince(original.endDate) + minutes * 60.0;
                Event changed = original;
                if (top)
                    changed.startDate = changed.startDate.addingTimeInterval(shift);
                else
                    changed.endDate = changed.endDate.addingTimeInterval(shift);
                // Shown as written at once; a refusal puts the block back.
                state.event = changed;
                // Height and yPosition already match the drag, so only the values that follow the
                // times are worked out again.
                const auto [from, to] = shownPart(state, changed, calendar);
                state.eventHours = EventUtils::eventHours(from, to);
                state.timeYPosition = EventUtils::yPosition(from, state.eventHeight, state.hourHeight, calendar);
                endResize(state);
                if (original.source.isGoogleCalendar()) {
                    auto google = arch::dependency<GoogleCalendarControlProvider>();
                    const QString email = original.source.email();
                    const QString calendarId = GoogleKeys::serviceID(original.calendarID);
                    const QString eventId = GoogleKeys::serviceID(original.id);
                    const QList<GoogleCalendarEventField> updates{GoogleCalendarEventField::startDate(changed.startDate),
                                                                  GoogleCalendarEventField::endDate(changed.endDate)};
                    // The task goes on after reduce() has returned, so it holds copies and reaches
                    // the state only by sending an action.
                    return E::run([google, email, calendarId, eventId, updates, original,
                                   changed](arch::Send<Action> send) -> QCoro::Task<> {
                        bool written = false;
                        try {
                            auto update = google->updateEvent(email, calendarId, eventId, updates);
                            co_await std::move(update);
                            written = true;
                        } catch (const std::exception& error) {
                            qCCritical(lcEventFeature, "Error updating event length: %s", error.what());
                        }
                        // Sent outside the try block, so an exception raised while sending is not
                        // taken for a failed write.
                        if (written)
                            send(LengthUpdated{changed});
                        else
                            send(LengthUpdateFailed{original});
                    });
                }
                auto control = arch::dependency<CalendarControlProvider>();
                return E::run([control, original, top, shift](arch::Send<Action> send) -> QCoro::Task<> {
                    std::optional<Event> saved;
                    try {
                        // The occurrence this block shows, not the first of its series.
                        auto lookup = control->occurrence(original.eventID, original.startDate);
                        std::optional<SystemEvent> stored = co_await std::move(lookup);
                        if (stored) {
                            // The shift is applied to the stored times and not the block's times
                            // written over them, so the edge that was not dragged keeps its stored
                            // value.
                            SystemEvent item = *stored;
                            if (top)
                                item.startDate = item.startDate.addingTimeInterval(shift);
                            else
                                item.endDate = item.endDate.addingTimeInterval(shift);
                            auto save = control->saveEvent(item, SystemEventSpan::thisEvent);
                            if (co_await std::move(save)) {
                                // Starts from the original, since SystemEvent is another type; the
                                // title and times come from the item just saved.
                                Event result = original;
                                result.title = item.title;
                                result.startDate = item.startDate;
                                result.endDate = item.endDate;
                                saved = result;
                            }
                        } else {
                            qCCritical(lcEventFeature, "Could not find event with id: %s",
                                       qUtf8Printable(original.eventID));
                        }
                    } catch (const std::exception& error) {
                        qCCritical(lcEventFeature, "Error updating event length: %s", error.what());
                    }
                    // An occurrence that is not found, a save that returns false and an exception
                    // all leave saved empty and end in the same failure action.
                    if (saved)
                        send(LengthUpdated{*saved});
                    else
                        send(LengthUpdateFailed{original});
                });
            },
            [&](const LengthUpdated& a) {
                // Only these three fields are taken over, so the other fields of the event stay as
                // they are in the state. The geometry is not worked out again.
                state.event.title = a.event.title;
                state.event.startDate = a.event.startDate;
                state.event.endDate = a.event.endDate;
                return E::none();
            },
            [&](const LengthUpdateFailed& a) {
                // The event has to be back before resetGeometry() runs, as the position and height
                // are derived from it. endResize() also drops the records of a drag begun while
                // the write was under way, which would refer to the refused size.
                state.event = a.event;
                endResize(state);
                resetGeometry(state, arch::dependency<arch::CalendarProvider>());
                showWarning(LocalizedText("Error updating event"),
                            LocalizedText("The calendar did not take the new time."), WarningType::error);
                return E::none();
            },
            [&](const EventTapped&) {
                // A click replaces the whole selection: the tasks are cleared and this event
                // becomes the only one selected.
                state.selectedTasks.set({});
                state.selectedEvents.set({state.id});
                return E::none();
            },
            [&](const OnDrag&) {
                state.isDragging = true;
                // Occurrences are addressed by their key in the shared event file.
                state.draggedEvents.set({state.id});
                return E::none();
            },
            [&](const UpdateWeekDays&) { return E::none(); },
        },
        action);
}
