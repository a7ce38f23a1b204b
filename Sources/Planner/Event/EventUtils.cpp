/*
 * Converts event times to positions, heights and minutes of a day, decides which events and tasks
 * a day counts, and works out readable colours. Clock values are read in the given calendar's time
 * zone, so the same moment can give another position under another zone. Day limits come from
 * dayBounds() and are half-open; minuteOccupation() brings the filters, the clipping and the
 * minute ranges together into one map.
 */
#include "Planner/Event/EventUtils.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace EventUtils {

namespace {
QTime wallTime(Date date, const arch::CalendarValue& calendar) { return date.toQDateTime(calendar.timeZone).time(); }
} // namespace

float startHourFraction(Date date, const arch::CalendarValue& calendar)
{
    const QTime time = wallTime(date, calendar);
    // Seconds are dropped: 09:30:45 gives 9.5.
    return float(time.minute()) / 60.0f + float(time.hour());
}

double yPosition(Date start, double height, double hourHeight, const arch::CalendarValue& calendar)
{
    // The result is the block's centre, hence half the height. A 58-high block at 09:30 with 60
    // points an hour stands at 29 + 570 - 5 = 594.
    return height * 0.5 + double(startHourFraction(start, calendar)) * hourHeight - 5;
}

// Elapsed time, not the difference of clock readings, so across a clock change the two differ.
float eventHours(Date start, Date end) { return float(end.timeIntervalSince(start)) / 3600.0f; }

double eventHeight(float hours, double hourHeight) { return double(hours) * hourHeight - 2; }

int minutesSinceStartOfDay(Date date, const arch::CalendarValue& calendar)
{
    const QTime time = wallTime(date, calendar);
    return time.hour() * 60 + time.minute();
}

QList<int> minuteRange(Date start, Date end, const arch::CalendarValue& calendar)
{
    const int s = minutesSinceStartOfDay(start, calendar);
    const int e = minutesSinceStartOfDay(end, calendar);
    // The last minute is excluded. An end whose minute is not past the start's counts as the end
    // of the day: 23:00 to midnight has s = 1380 and e = 0 and gives 1380 to 1439.
    const int last = e - s >= 1 ? e : 1440;
    QList<int> out;
    out.reserve(last - s);
    for (int m = s; m < last; ++m)
        out.append(m);
    return out;
}

std::pair<Date, Date> dayBounds(Date day, const arch::CalendarValue& calendar)
{
    const QDate date = day.toQDateTime(calendar.timeZone).date();
    // Both limits are asked of the zone and not made by adding 24 hours, because a day with a
    // clock change lasts 23 or 25. startOfDay() also copes with zones where midnight itself is
    // skipped.
    return {Date::fromQDateTime(date.startOfDay(calendar.timeZone)),
            Date::fromQDateTime(date.addDays(1).startOfDay(calendar.timeZone))};
}

bool isShownTimedEvent(const Event& event, Date dayStart, Date dayEnd,
                       const arch::IdentifiedArray<UserCalendar>& calendars)
{
    // An event that ends at the day's midnight belongs to the day before.
    if (event.isAllDay || !(event.startDate < dayEnd) || (event.startDate < dayStart && !(dayStart < event.endDate)))
        return false;
    // An event whose calendar is not in the list counts as hidden.
    const UserCalendar* listed = calendars.byId(event.calendarID);
    return listed && listed->isVisible;
}

std::pair<Date, Date> partOnDay(Date start, Date end, Date day, const arch::CalendarValue& calendar)
{
    const auto [dayStart, dayEnd] = dayBounds(day, calendar);
    return partWithin(start, end, dayStart, dayEnd);
}

std::pair<Date, Date> partWithin(Date start, Date end, Date dayStart, Date dayEnd)
{
    // The outer max keeps the end from falling before the start, so a span outside the day gives
    // an empty part and not a negative one.
    const Date from = std::max(start, dayStart);
    return {from, std::max(from, std::min(end, dayEnd))};
}

bool isTimedTaskOfDay(const TaskDo& task, Date dayStart, Date dayEnd)
{
    // The flags first: most tasks have no time of day, and the text comparison is the dearest test.
    if (!task.startDateIncludesTime || !task.startDate || !task.endDate || task.projectID == QLatin1String("deleted"))
        return false;
    // Both ends must lie in the day, the next midnight excluded. The optionals were tested above,
    // so reading them here is valid.
    auto within = [&](Date d) { return !(d < dayStart) && d < dayEnd; };
    return within(*task.startDate) && within(*task.endDate);
}

QList<Event> sortedEvents(QList<Event> events)
{
    // Start, then end, then eventID, so the result does not hang on the incoming order unless all
    // three are equal.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        if (a.startDate != b.startDate)
            return a.startDate < b.startDate;
        if (a.endDate != b.endDate)
            return a.endDate < b.endDate;
        return a.eventID < b.eventID;
    });
    return events;
}

MinuteOccupation minuteOccupation(Date day, const arch::IdentifiedArray<Event>& events,
                                  const arch::IdentifiedArray<TaskDo>& tasks,
                                  const arch::IdentifiedArray<UserCalendar>& calendars,
                                  const arch::CalendarValue& calendar)
{
    const auto [dayStart, dayEnd] = dayBounds(day, calendar);
    MinuteOccupation map;
    auto add = [&](const QString& id, Date start, Date end) {
        // Each minute lists its ids in the order they are added, events ahead of tasks. With an
        // event from 09:00 to 10:00 and a task from 09:30 to 10:00, minute 540 holds the event
        // alone and minute 570 both. Minutes that nothing covers get no entry.
        for (int minute : minuteRange(start, end, calendar)) {
            QStringList& ids = map[minute];
            if (!ids.contains(id))
                ids.append(id);
        }
    };
    QList<Event> counted;
    for (const Event& event : events)
        if (isShownTimedEvent(event, dayStart, dayEnd, calendars))
            counted.append(event);
    for (const Event& event : sortedEvents(counted)) {
        // Clipped to the day first, since minuteRange() knows only clock minutes and would misread
        // a span over several days.
        const auto [from, to] = partOnDay(event.startDate, event.endDate, day, calendar);
        add(event.id, from, to);
    }

    QList<TaskDo> timed;
    for (const TaskDo& task : tasks)
        if (isTimedTaskOfDay(task, dayStart, dayEnd))
            timed.append(task);
    std::stable_sort(timed.begin(), timed.end(), [](const TaskDo& a, const TaskDo& b) {
        // The dates can be read without a test, because isTimedTaskOfDay() let through only tasks
        // that have both.
        if (*a.startDate != *b.startDate)
            return *a.startDate < *b.startDate;
        if (*a.endDate != *b.endDate)
            return *a.endDate < *b.endDate;
        return a.id < b.id;
    });
    for (const TaskDo& task : timed)
        add(task.id, *task.startDate, *task.endDate);
    return map;
}

namespace {
QString hexOf(const QColor& color, double factor)
{
    if (!color.isValid())
        return QString();
    const QColor rgb = color.toRgb();
    // The conversion cuts off the fraction, so a product a hair under a whole number would lose
    // one without the small addition. White at half brightness is 127.5 and becomes 7F.
    auto component = [&](double c) { return int(c * factor * 255 + 1e-6); }; // past float noise
    return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}
} // namespace

QString hexColorString(const QColor& color) { return hexOf(color, 1.0); }
QString halfBrightnessHexColorString(const QColor& color) { return hexOf(color, 0.5); }

} // namespace EventUtils

namespace {
// The WCAG relative luminance: each channel is made linear before weighting, giving 0 for black
// and 1 for white. Alpha plays no part.
double relativeLuminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Lighter over darker, so the order of the arguments does not matter. The result runs from 1
    // for equal luminance to 1.05 / 0.05 = 21 for black and white.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
} // namespace

QColor EventUtils::readableOn(const QColor& text, const QColor& fill)
{
    constexpr double kWanted = 4.5;
    if (contrast(text, fill) >= kWanted)
        return text;
    // The better of white and black always reaches about 4.58 or more, because their two ratios
    // multiply to 21. The last step of the loop is that pure colour, so the wanted ratio can be
    // met on any fill.
    const QColor toward = contrast(Qt::white, fill) >= contrast(Qt::black, fill) ? QColor(Qt::white) : QColor(Qt::black);
    QColor shown = text;
    for (int step = 1; step <= 10 && contrast(shown, fill) < kWanted; ++step) {
        const double t = step / 10.0;
        // Mixed from the original text colour each time, so step 3 is exactly 30 percent of the
        // way and the first step that suffices keeps most of the hue.
        shown = QColor::fromRgbF(float(text.redF() + (toward.redF() - text.redF()) * t),
                                 float(text.greenF() + (toward.greenF() - text.greenF()) * t),
                                 float(text.blueF() + (toward.blueF() - text.blueF()) * t));
    }
    return shown;
}

QColor EventUtils::over(const QColor& fill, const QColor& ground)
{
    const double a = fill.alphaF();
    // Half-transparent black over white gives mid grey. The ground's own alpha is ignored and the
    // result is opaque, so it can be passed to readableOn() as a fill.
    return QColor::fromRgbF(float(fill.redF() * a + ground.redF() * (1 - a)),
                            float(fill.greenF() * a + ground.greenF() * (1 - a)),
                            float(fill.blueF() * a + ground.blueF() * (1 - a)));
}
