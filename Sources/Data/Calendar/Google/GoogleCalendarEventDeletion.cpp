/*
 * Deletes Google events, either one occurrence, a whole series, or an occurrence with all that
 * follow it. deleteEvent picks the way by scope, and each way calls the service first and edits
 * the shared array only after that call has returned, so an exception leaves the stored events as
 * they were. Ending a series midway means reading its parent event, shortening the recurrence rule
 * and patching it back. Service calls use the service's own ids, while the array is searched by
 * keys that also name the account.
 */
#include "Data/Calendar/Google/GoogleCalendarControl.h"

#include "Data/Calendar/Google/GoogleCalendarError.h"
#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"

#include "Models/SharedKeys.h"

#include <QJsonArray>

namespace {

// The series' rule ended just before `cut`: COUNT and UNTIL give way to the
// new UNTIL (a date for all-day series, a UTC time otherwise).
std::optional<QJsonArray> truncatedRecurrence(const QJsonArray& lines, Date cut, bool allDay, const QTimeZone& zone)
{
    // UNTIL is inclusive, so it has to fall before the cut. An all-day cut on the 10th gives the
    // 9th, and a cut at 09:00:00 UTC gives a time ending in T085959Z. The all-day date is taken in
    // the given zone, since the same instant can be another date in UTC.
    const QString until = allDay ? cut.toQDateTime(zone).date().addDays(-1).toString(QStringLiteral("yyyyMMdd"))
                                 : cut.addingTimeInterval(-1).toQDateTime(QTimeZone::utc()).toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QJsonArray result;
    bool found = false;
    for (const auto& value : lines) {
        const QString line = value.toString();
        // Lines other than rules, such as EXDATE, pass through unchanged and in their place.
        if (!line.startsWith(QStringLiteral("RRULE:"), Qt::CaseInsensitive)) {
            result.append(line);
            continue;
        }
        found = true;
        // Skips the six characters of "RRULE:" and edits the parts. FREQ=DAILY;COUNT=10 becomes
        // FREQ=DAILY;UNTIL=..., because a rule may not hold both COUNT and UNTIL.
        QStringList parts = line.mid(6).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        parts.removeIf([](const QString& part) {
            return part.startsWith(QStringLiteral("UNTIL="), Qt::CaseInsensitive)
                || part.startsWith(QStringLiteral("COUNT="), Qt::CaseInsensitive);
        });
        parts.append(QStringLiteral("UNTIL=") + until);
        result.append(QStringLiteral("RRULE:") + parts.join(QLatin1Char(';')));
    }
    // Without a rule there is nothing to shorten; the caller then throws before any patch is sent.
    if (!found)
        return std::nullopt;
    return result;
}

} // namespace

QCoro::Task<void> GoogleCalendarControl::deleteEvent(Event event, RecurringEventDeletionScope scope, QString sendUpdates)
{
    if (!event.source.isGoogleCalendar())
        throw GoogleCalendarError::failedToDeleteEvent();
    const QString email = event.source.email();
    const QString calendarId = GoogleKeys::serviceID(event.calendarID);
    switch (scope) {
    case RecurringEventDeletionScope::thisInstanceOnly:
        co_await deleteSingleEvent(email, calendarId, GoogleKeys::serviceID(event.id), sendUpdates);
        break;
    case RecurringEventDeletionScope::allEvents:
        // An occurrence leads to its series through recurringEventId; an event without one is
        // taken as the thing to delete itself.
        co_await deleteRecurringSeries(email, calendarId, GoogleKeys::serviceID(event.recurringEventId.value_or(event.id)),
                                       sendUpdates);
        break;
    case RecurringEventDeletionScope::thisAndFollowing:
        co_await deleteThisAndFollowing(event, sendUpdates);
        break;
    }
    // Needed for allEvents on an event without a recurringEventId: deleteRecurringSeries removes
    // only entries that point to the series, so the event itself would stay in the array.
    const QString key = event.id;
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) { events.remove(key); });
}

QCoro::Task<void> GoogleCalendarControl::deleteSingleEvent(QString email, QString calendarId, QString eventId, QString sendUpdates)
{
    co_await m_accountManager->deleteCalendarEvent(email, calendarId, eventId, sendUpdates);
    // Builds the shared key again from the account and the service's id, the form in which the
    // array stores its events.
    const QString key = GoogleKeys::qualified(email, eventId);
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) { events.remove(key); });
}

QCoro::Task<void> GoogleCalendarControl::deleteRecurringSeries(QString email, QString calendarId, QString seriesId,
                                                               QString sendUpdates)
{
    co_await m_accountManager->deleteCalendarEvent(email, calendarId, seriesId, sendUpdates);
    // The key names the account: another account's copy of the series stays.
    const QString series = GoogleKeys::qualified(email, seriesId);
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) {
        events.removeIf([&](const Event& e) { return e.recurringEventId == series; });
    });
}

QCoro::Task<void> GoogleCalendarControl::deleteThisAndFollowing(Event event, QString sendUpdates)
{
    const QString email = event.source.email();
    const QString calendarId = GoogleKeys::serviceID(event.calendarID);
    // An event outside any series has nothing following it, so this is a plain deletion.
    if (!event.recurringEventId) {
        co_await deleteSingleEvent(email, calendarId, GoogleKeys::serviceID(event.id), sendUpdates);
        co_return;
    }
    const QString seriesId = GoogleKeys::serviceID(*event.recurringEventId);
    // The rule produces original start times, so a moved occurrence is cut at its original slot.
    // One planned for the 10th and moved to the 12th cuts at the 10th.
    const Date cut = event.originalStartTime.value_or(event.startDate);
    const auto manager = m_accountManager;
    const QJsonObject parent = co_await manager->fetchCalendarEvent(email, calendarId, seriesId);
    const QJsonObject parentStart = parent.value(QStringLiteral("start")).toObject();
    const auto seriesStart = EventUtils::serviceDate(parentStart, manager->timeZone());
    // A cut at or before the first start would leave a rule with no occurrences. If the parent's
    // start cannot be read, this test is passed over and the rule is shortened.
    if (seriesStart && cut.timeIntervalSinceReferenceDate() <= seriesStart->timeIntervalSinceReferenceDate()) {
        // From the first occurrence on: that is the whole series.
        co_await deleteRecurringSeries(email, calendarId, seriesId, sendUpdates);
        co_return;
    }
    const bool allDay = parentStart.contains(QStringLiteral("date"));
    const auto recurrence = truncatedRecurrence(parent.value(QStringLiteral("recurrence")).toArray(), cut, allDay,
                                                manager->timeZone());
    if (!recurrence)
        throw GoogleCalendarError::failedToDeleteEvent(0, QStringLiteral("(the series has no rule to end)"));
    QJsonObject patch;
    patch.insert(QStringLiteral("recurrence"), *recurrence);
    // The etag comes from the same answer as the recurrence lines, so it belongs to the version
    // the patch was built from.
    co_await manager->patchCalendarEvent(email, calendarId, seriesId, patch, parent.value(QStringLiteral("etag")).toString());

    // The series now ends before the occurrence: it and the later ones go.
    const QString series = *event.recurringEventId;
    // Compared by original start like the cut itself, so a later occurrence moved to before the
    // cut is removed too, and an earlier one moved past it stays.
    const double from = cut.timeIntervalSinceReferenceDate();
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) {
        events.removeIf([&](const Event& e) {
            return e.recurringEventId == series && e.originalStartTime.value_or(e.startDate).timeIntervalSinceReferenceDate() >= from;
        });
    });
}
