/*
 * Turns interval keys into the texts of the rows and records the key of a tapped row. The keys are
 * plain English strings that serve both as identity and as lookup for the texts. The view takes
 * its rows from rowIntervals and then asks title, subtitle and isSelected about each one. Apart
 * from reduce, the functions depend only on their arguments and keep nothing between calls.
 */
#include "Components/RecurrencePicker/RecurrenceSelectionFeature.h"

#include "Components/DatePicker/PickerCalendar.h"
#include "Utilities/DateHelpers.h"

VEL_ACTION_MEMBERS(RecurrenceSelectionFeature)
bool RecurrenceSelectionFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(RecurrenceSelectionFeature::State)

arch::Effect<RecurrenceSelectionFeature::Action> RecurrenceSelectionFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(arch::Overloaded{
                          [&](const IntervalButtonTapped& a) {
                              // The key is stored as sent, without a check against `intervals`,
                              // and no effect follows.
                              state.selectedInterval = a.interval;
                              return E::none();
                          },
                      },
                      action);
}

QStringList RecurrenceSelectionFeature::defaultIntervals()
{
    return {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"), QStringLiteral("Yearly"),
            customInterval()};
}

QString RecurrenceSelectionFeature::title(const QString& interval)
{
    // These comparisons respect case, unlike isSelected: "daily" can mark the "Daily" row as
    // chosen but gets no title here.
    if (interval == QLatin1String("Daily"))
        return QStringLiteral("Every day");
    if (interval == QLatin1String("Weekly"))
        return QStringLiteral("Every week");
    if (interval == QLatin1String("Monthly"))
        return QStringLiteral("Every month");
    if (interval == QLatin1String("Yearly"))
        return QStringLiteral("Every year");
    return QString();
}

std::optional<QString> RecurrenceSelectionFeature::subtitle(const QString& interval,
                                                            const std::optional<Date>& startDate,
                                                            const arch::CalendarValue& calendar)
{
    if (!startDate)
        return std::nullopt;
    // The day is read in the given calendar, since one instant can fall on different days in two
    // time zones.
    const QDateTime local = PickerCalendar::local(*startDate, calendar);
    const QString ordinal = DateHelpers::dayOrdinalText(local, calendar.locale);
    if (interval == QLatin1String("Weekly"))
        return QStringLiteral("On ") + calendar.locale.toString(local, QStringLiteral("dddd"));
    if (interval == QLatin1String("Monthly"))
        return QStringLiteral("On the ") + ordinal;
    if (interval == QLatin1String("Yearly"))
        return QStringLiteral("On ") + calendar.locale.toString(local, QStringLiteral("MMMM")) + u' ' + ordinal;
    // "Daily" ends here even with a start date, as do unknown keys.
    return std::nullopt;
}

bool RecurrenceSelectionFeature::isSelected(const QString& interval, const QString& selectedInterval)
{
    return interval.toLower() == selectedInterval.toLower();
}

QStringList RecurrenceSelectionFeature::rowIntervals(const State& state)
{
    QStringList rows;
    // The order of `intervals` is the order of the rows.
    for (const QString& interval : state.intervals)
        if (interval != customInterval())
            rows << interval;
    return rows;
}
