#pragma once

#include "Arch/Action.h"
#include "Arch/Feature.h"
#include "VelCore/Date.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// How often a task repeats: every day, week, month or year. The feature only
// records the row clicked; the task editor reads `IntervalButtonTapped` as it
// passes and decides what the choice means for the task.
struct RecurrenceSelectionFeature {
    struct State {
        QStringList intervals = defaultIntervals();
        QString selectedInterval; // compared without regard to case
        std::optional<Date> startDate;

        State() = default;
        State(const std::optional<QString>& selectedInterval, std::optional<Date> startDate)
            : selectedInterval(selectedInterval.value_or(QString())), startDate(startDate)
        {
        }

        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(intervals, selectedInterval, startDate)
    };

    struct IntervalButtonTapped {
        QString interval;
        bool operator==(const IntervalButtonTapped&) const = default;
        VEL_FIELDS(interval)
    };
    VEL_ACTION(IntervalButtonTapped);

    static arch::Effect<Action> reduce(State& state, const Action& action);

    // "Daily", "Weekly", "Monthly", "Yearly", "Custom..." (three full stops).
    static QStringList defaultIntervals();
    static QString customInterval() { return QStringLiteral("Custom..."); }
    // "Every day" …; empty for a key without a row.
    static QString title(const QString& interval);
    // The day the repetition falls on ("On Tuesday", "On the 5th", "On March 5th").
    static std::optional<QString> subtitle(const QString& interval, const std::optional<Date>& startDate,
                                           const arch::CalendarValue& calendar);
    static bool isSelected(const QString& interval, const QString& selectedInterval);
    // The keys that get a row: every one but "Custom...".
    static QStringList rowIntervals(const State& state);
};
