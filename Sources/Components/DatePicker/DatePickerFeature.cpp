/*
 * Holds the picker's state changes and the text derived from them. The month shown is stored as an
 * offset from the month of the selected date, so the title depends on both. The reducer handles
 * month steps, day choice and the start-time text, and turns a click of the embedded clear button
 * into an action of the picker's own. Choosing a day resets the offset but leaves the title text
 * to be updated by a later action.
 */
#include "Components/DatePicker/DatePickerFeature.h"

#include "Components/DatePicker/PickerCalendar.h"

#include <QCoro/QCoroTask>
#include <QRegularExpression>
#include <QTime>

VEL_ACTION_MEMBERS(DatePickerFeature)
bool DatePickerFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(DatePickerFeature::State)

DatePickerFeature::State::State(Date selectedDate, arch::Shared<Date> selectedEndDate,
                                arch::Shared<Date> selectedStartDate)
    : selectedDate(selectedDate)
    , selectedEndDate(std::move(selectedEndDate))
    , selectedStartDate(std::move(selectedStartDate))
    , calendar(arch::dependency<arch::CalendarProvider>())
{
}

DatePickerFeature::State DatePickerFeature::State::withNewRange(Date selectedDate)
{
    // The clock is read once, so both ends of the new range start equal although each is a shared
    // value of its own.
    const Date now = arch::dependency<arch::DateProvider>()();
    return State(selectedDate, arch::Shared<Date>(now), arch::Shared<Date>(now));
}

arch::Reducer<DatePickerFeature::State, DatePickerFeature::Action> DatePickerFeature::body()
{
    return arch::combine<State, Action>({
        arch::bindingReducer<State, Action>(),
        arch::ifLet<ClearButton>(arch::Reducer<State, Action>(&DatePickerFeature::reduce), &State::clearButtonState,
                                 arch::caseOf<Action, ClearButtonAction>()),
    });
}

QString DatePickerFeature::monthTitle(const State& state)
{
    const QDateTime local = PickerCalendar::local(state.selectedDate, state.calendar);
    const qint64 months = state.currentMonthDifference;
    // The offset is 64 bits wide and addMonths() takes an int, so anything beyond 120,000 months
    // (10,000 years) either way is turned down before the cast.
    if (months > 12 * 10000 || months < -12 * 10000)
        return QString();
    // A day past the end of the target month falls back to its last day.
    const QDate shown = local.date().addMonths(int(months));
    if (!shown.isValid())
        return QString();
    return state.calendar.locale.toString(shown, QStringLiteral("MMMM yyyy"));
}

QString DatePickerFeature::normalizedStartTime(const QString& text, const arch::CalendarValue& calendar)
{
    QString cleaned;
    // Blanks and other stray characters go, but the letters a, p and m stay. "9:30 pm" becomes
    // "9:30pm", which matches neither form below and ends as "Invalid" instead of being read as
    // 09:30.
    for (const QChar c : text.toLower())
        if (c.isDigit() || QStringLiteral(":ampm").contains(c))
            cleaned += c;
    const QString pattern = QStringLiteral("HH:mm");
    // Read as the pattern reads: one or two digits of hour, two of minute.
    static const QRegularExpression clock(QStringLiteral("^([0-9]{1,2}):([0-9]{2})$"));
    // "9:05" becomes "09:05", while "9:5" does not match for want of a second minute digit.
    // "25:00" matches but is no valid time; it falls through, and its colon makes the whole-number
    // reading fail too.
    if (const QRegularExpressionMatch match = clock.match(cleaned); match.hasMatch()) {
        const QTime time(match.captured(1).toInt(), match.captured(2).toInt());
        if (time.isValid())
            return time.toString(pattern);
    }
    // A bare hour: read as a whole number in the user's locale.
    bool ok = false;
    const qlonglong hour = calendar.locale.toLongLong(cleaned, &ok);
    // Below 100 the hour prints as exactly two digits, as the pattern needs: 7 becomes "07:00".
    // Hours from 24 to 99 get this far and are rejected by QTime.
    if (ok && hour >= 0 && hour < 100) {
        const QTime time = QTime::fromString(QString::asprintf("%02lld:00", hour), pattern);
        if (time.isValid())
            return time.toString(pattern);
    }
    return QStringLiteral("Invalid");
}

arch::Effect<DatePickerFeature::Action> DatePickerFeature::reduce(State& state, const Action& action)
{
    using E = arch::Effect<Action>;
    return std::visit(
        arch::Overloaded{
            [&](const AddToMonthDifference& a) {
                // The offset moves first, since monthTitle() reads it from the state.
                state.currentMonthDifference += a.value;
                state.monthTitle = monthTitle(state);
                return E::none();
            },
            [&](const arch::BindingAction<State>&) { return E::none(); },
            [&](const ClearButtonAction& a) {
                if (std::holds_alternative<ClearButton::ButtonClicked>(a.action)) {
                    // Sent again as an action of the picker, so an embedding feature can match
                    // ClearButtonTapped without looking inside the button's actions.
                    return E::run([](arch::Send<Action> send) -> QCoro::Task<> {
                        send(ClearButtonTapped{});
                        co_return;
                    });
                }
                if (const auto* hovering = std::get_if<ClearButton::UpdateIsHovering>(&a.action);
                    hovering && state.clearButtonState)
                    state.clearButtonState->isHovering = hovering->isHovering;
                return E::none();
            },
            [&](const DateSelected& a) {
                // The offset counts from the month of selectedDate, so the two change together.
                // With 10 March selected and offset 1 the picker shows April; choosing 20 April
                // and keeping the 1 would show May.
                state.selectedDate = a.date;
                state.currentMonthDifference = 0;
                return E::none();
            },
            [&](const CheckForSelectedDate&) {
                state.startTimeString = PickerCalendar::format(state.selectedDate, QStringLiteral("HH:mm"), state.calendar);
                return E::none();
            },
            [&](const ClearButtonTapped&) { return E::none(); },
            [&](const ClearTimeButtonTapped&) {
                state.includeTimeSelected = false;
                return E::none();
            },
            [&](const OnAppear&) {
                state.monthTitle = monthTitle(state);
                return E::none();
            },
            [&](const UpdateStartTimeString&) {
                // Works on the text already in the state, so what was typed has to be written
                // there before this action is sent.
                state.startTimeString = normalizedStartTime(state.startTimeString, state.calendar);
                return E::none();
            },
        },
        action);
}
