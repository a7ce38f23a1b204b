/*
 * Computes the two ends of a fetch window from one anchor, the reference moved back by a lead that
 * depends on the kind. The start is cut to the beginning of the anchor's day.
 */
#include "Data/Calendar/Google/CalendarFetchRange.h"

namespace {

QDateTime startOfDay(const QDateTime& dateTime, const QTimeZone& zone)
{
    return dateTime.date().startOfDay(zone);
}

// The reference moved back by the case's lead, keeping its time of day.
QDateTime anchor(const CalendarFetchRange& range, const QTimeZone& zone)
{
    const QDateTime d = range.reference.toQDateTime(zone);
    switch (range.kind) {
    case CalendarFetchRange::Kind::day: return d;
    case CalendarFetchRange::Kind::week: return d.addDays(-3);
    case CalendarFetchRange::Kind::month: return d.addDays(-15);
    case CalendarFetchRange::Kind::year: return d.addMonths(-6);
    }
    return d;
}

} // namespace

Date CalendarFetchRange::startDate(const QTimeZone& zone) const
{
    return Date::fromQDateTime(startOfDay(anchor(*this, zone), zone));
}

Date CalendarFetchRange::endDate(const QTimeZone& zone) const
{
    // For a month around 20 March 14:00 the anchor is 5 March 14:00, so the window runs from 5
    // March 00:00 to 5 April 14:00. A day ends at the next midnight.
    const QDateTime a = anchor(*this, zone);
    switch (kind) {
    case Kind::day: return Date::fromQDateTime(startOfDay(a, zone).addDays(1));
    case Kind::week: return Date::fromQDateTime(a.addDays(7));
    case Kind::month: return Date::fromQDateTime(a.addMonths(1));
    case Kind::year: return Date::fromQDateTime(a.addYears(1));
    }
    return Date::fromQDateTime(a);
}
