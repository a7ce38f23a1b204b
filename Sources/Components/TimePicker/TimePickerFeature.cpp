/*
 * Holds the hovered time, the chosen time and the mode of a time list, and works out the times to
 * offer and the text for a length. The actions only write state and start no effects. timeOptions
 * then reads the mode and start that UpdateForEndTime sets, and lists either ends after that start
 * or the quarter hours of its day.
 */
#include "Components/TimePicker/TimePickerFeature.h"

#include "Components/DatePicker/PickerCalendar.h"

#include <cmath>

VEL_ACTION_MEMBERS(TimePickerFeature)
bool TimePickerFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(TimePickerFeature::State)

arch::Effect<TimePickerFeature::Action> TimePickerFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const TimeButtonHovered& a) {
                              state.highlightedDate = a.isHovering ? std::optional<Date>(a.date) : std::nullopt;
                              return E::none();
                          },
                          [&](const TimeButtonTapped& a) {
                              state.selectedDate = a.date;
                              return E::none();
                          },
                          [&](const UpdateForEndTime& a) {
                              // The mode and its start change together, since timeOptions reads
                              // both; the selected date is left alone.
                              state.isForEndTime = a.isForEndTime;
                              state.startDate = a.startDate;
                              return E::none();
                          },
                      },
                      action);
}

QList<Date> TimePickerFeature::timeOptions(const State& state, const arch::CalendarValue& calendar)
{
    QList<Date> options;
    if (state.isForEndTime) {
        // The limit itself is left out: a start at 09:00 offers 15 minutes up to 23 hours 45
        // minutes later, 95 times. The steps count from the start, so 09:07 offers 09:22 first.
        const Date limit = state.startDate.addingTimeInterval(24 * 3600);
        for (Date candidate = state.startDate.addingTimeInterval(15 * 60); candidate < limit;
             candidate = candidate.addingTimeInterval(15 * 60))
            options << candidate;
        return options;
    }
    const QDate day = PickerCalendar::day(state.startDate, calendar);
    options.reserve(96);
    for (int hour = 0; hour < 24; ++hour) {
        for (const int minute : {0, 15, 30, 45}) {
            const std::optional<Date> slot = PickerCalendar::dateAt(day, hour, minute, calendar);
            // A time without a date is skipped, and so is one not later than the last. This keeps
            // the list strictly rising even where a clock change makes two wall times meet.
            if (slot && (options.isEmpty() || options.last() < *slot))
                options << *slot;
        }
    }
    return options;
}

QString TimePickerFeature::durationText(Date from, Date to)
{
    // Fractions of a second are cut off, and a `to` before `from` ends as "0m".
    const qint64 seconds = qint64(std::trunc(to.timeIntervalSince(from)));
    const qint64 rest = seconds % 3600;
    const qint64 minutes = rest / 60;
    const qint64 hours = seconds / 3600;
    // Leftover seconds are dropped, not rounded: 5400 gives "1h30m", 3630 gives "1h" and 59 gives
    // "0m".
    if (seconds >= 3600)
        return rest >= 60 ? QStringLiteral("%1h%2m").arg(hours).arg(minutes) : QStringLiteral("%1h").arg(hours);
    return rest >= 60 ? QStringLiteral("%1m").arg(minutes) : QStringLiteral("0m");
}
