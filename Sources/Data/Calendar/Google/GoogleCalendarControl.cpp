/*
 * Brings Google events into the shared event array and sends changes of single events to the
 * service. A refresh goes from refreshEvents through a background task and runRefresh to
 * refreshEventsNow, which fetches account by account and hands each result to mergeAccountEvents
 * under the array's lock. updateEvent sends the change first and then, for a timed event, starts a
 * low priority refresh of the event's day, so the new values arrive by the same merge. The lock is
 * taken only after a fetch has returned, never across a suspension.
 */
#include "Data/Calendar/Google/GoogleCalendarControl.h"

#include "Data/Calendar/Google/GoogleCalendarError.h"
#include "Data/Calendar/Google/GoogleEventConversion.h"
#include "Data/Calendar/Google/GoogleKeys.h"

#include "Models/SharedKeys.h"
#include "Platform/Log/Log.h"

#include <QSet>

#include <cstdio>

VELBIN_LOG_CATEGORY(lcGoogleControl, "GoogleCalendarControl")

namespace {

void progress(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
}

// Maps normal to the task system's medium. The return after the switch covers a value outside the
// enumerators, for instance one made by a cast.
arch::TaskPriority taskPriority(GoogleCalendarRequestPriority priority)
{
    switch (priority) {
    case GoogleCalendarRequestPriority::high: return arch::TaskPriority::high;
    case GoogleCalendarRequestPriority::normal: return arch::TaskPriority::medium;
    case GoogleCalendarRequestPriority::low: return arch::TaskPriority::low;
    }
    return arch::TaskPriority::medium;
}

// A free coroutine taking its arguments by value, so its frame holds its own reference to the
// control for as long as the refresh runs, whatever becomes of the lambda that started it. Errors
// compare by case alone, so only the missing account is swallowed and the rest reach the task
// runner.
QCoro::Task<> runRefresh(std::shared_ptr<GoogleCalendarControl> control, CalendarFetchRange range,
                         GoogleCalendarRequestPriority priority)
{
    try {
        co_await control->refreshEventsNow(range, priority);
    } catch (const GoogleCalendarError& error) {
        // No account stored: the refresh ends quietly.
        if (error != GoogleCalendarError::noAccountsAvailable())
            throw;
    }
}

} // namespace

GoogleCalendarControlProvider::Value GoogleCalendarControlProvider::liveValue()
{
    return std::make_shared<GoogleCalendarControl>(arch::dependency<GoogleAccountManagerProvider>(),
                                                   arch::dependency<arch::BackgroundTasksProvider>());
}

GoogleCalendarControlProvider::Value GoogleCalendarControlProvider::testValue()
{
    return liveValue();
}

GoogleCalendarControl::GoogleCalendarControl(std::shared_ptr<GoogleAccountManager> accountManager,
                                             std::shared_ptr<arch::BackgroundTasks> tasks)
    : m_accountManager(std::move(accountManager)), m_tasks(std::move(tasks))
{
}

void GoogleCalendarControl::refreshEvents(CalendarFetchRange range, GoogleCalendarRequestPriority priority)
{
    // Without a Google client there is no account to refresh: no task at all.
    if (!m_accountManager->isConfigured())
        return;
    // Needs a control already owned by a shared_ptr, as the provider makes it; on any other object
    // shared_from_this throws std::bad_weak_ptr.
    auto self = shared_from_this();
    m_tasks->run(taskPriority(priority), QStringLiteral("Google calendar refresh"),
                 [self, range, priority] { return runRefresh(self, range, priority); });
}

QCoro::Task<void> GoogleCalendarControl::refreshEventsNow(CalendarFetchRange range, GoogleCalendarRequestPriority priority)
{
    const auto manager = m_accountManager;
    // The bounds are worked out once, before the first suspension, so all accounts are merged
    // against the same window even if the fetches take long.
    const Date start = range.startDate(manager->timeZone());
    const Date end = range.endDate(manager->timeZone());
    const QList<GoogleAccount> accounts = co_await manager->loadAccounts();
    if (accounts.isEmpty())
        throw GoogleCalendarError::noAccountsAvailable();
    for (const auto& account : accounts) {
        QList<Event> fetched;
        bool ok = true;
        try {
            fetched = co_await manager->fetchCalendarEventsWithPriority(account.email, range, priority);
        } catch (const std::exception& error) {
            // A failed account is skipped, not merged as an empty list: merging nothing would
            // remove all of its stored events in the window. The other accounts still get their
            // turn.
            ok = false;
            qCCritical(lcGoogleControl, "Failed to fetch events for account %s: %s", qPrintable(account.email), error.what());
        }
        if (!ok)
            continue;
        const QString email = account.email;
        SharedKey::allEvents().withLock(
            [&](arch::IdentifiedArray<Event>& events) { mergeAccountEvents(fetched, email, start, end, events); });
    }
}

void GoogleCalendarControl::mergeAccountEvents(const QList<Event>& fetched, const QString& email, Date start, Date end,
                                               arch::IdentifiedArray<Event>& events)
{
    // A set of ids keeps the lookup in the removal pass below cheap, however many events are
    // stored.
    QSet<QString> fetchedIDs;
    fetchedIDs.reserve(fetched.size());
    for (const auto& event : fetched)
        fetchedIDs.insert(event.id);
    const CalendarSource source = CalendarSource::googleCalendar(email);
    const double from = start.timeIntervalSinceReferenceDate();
    const double to = end.timeIntervalSinceReferenceDate();
    // An event goes only if it meets all four conditions: same account, start at or after from,
    // start before to, and id not fetched. With a window of 100 to 200, a missing event starting
    // at 100 is removed and one starting at 200 stays. An event that began before the window and
    // reaches into it is kept as well, since only the start counts.
    events.removeIf([&](const Event& event) {
        const double at = event.startDate.timeIntervalSinceReferenceDate();
        const bool gone = event.source == source && at >= from && at < to && !fetchedIDs.contains(event.id);
        if (gone)
            progress(QStringLiteral("Removing deleted event: %1 on %2").arg(event.id, EventUtils::rfc3339(event.startDate)));
        return gone;
    });
    for (const auto& event : fetched)
        events.set(event);
}

QCoro::Task<void> GoogleCalendarControl::updateEvent(QString email, QString calendarId, QString eventId,
                                                     QList<GoogleCalendarEventField> updates)
{
    const auto manager = m_accountManager;
    const QList<GoogleAccount> accounts = co_await manager->loadAccounts();
    if (accounts.isEmpty())
        throw GoogleCalendarError::noAccountsAvailable();
    // The address must match a stored account exactly; otherwise the call fails before anything is
    // sent to the service.
    const bool known = std::any_of(accounts.begin(), accounts.end(), [&](const GoogleAccount& a) { return a.email == email; });
    if (!known) {
        progress(QStringLiteral("No account found for email ") + email);
        throw GoogleCalendarError::failedToFetchEvents();
    }
    QJsonObject updated;
    // Whatever fails in the call leaves here as failedToFetchEvents. A GoogleCalendarError keeps
    // its HTTP status and detail, while another standard exception gets status 0 and its what()
    // text as the detail.
    std::optional<GoogleCalendarError> failure;
    try {
        updated = co_await manager->updateCalendarEvent(email, calendarId, eventId, updates);
    } catch (const GoogleCalendarError& error) {
        failure = GoogleCalendarError::failedToFetchEvents(error.httpStatus(), error.detail());
    } catch (const std::exception& error) {
        failure = GoogleCalendarError::failedToFetchEvents(0, QString::fromUtf8(error.what()));
    }
    if (failure) {
        progress(QStringLiteral("Failed to update event %1 for account %2: %3").arg(eventId, email, failure->localizedDescription()));
        throw *failure;
    }
    const QJsonObject start = updated.value(QStringLiteral("start")).toObject();
    if (start.contains(QStringLiteral("dateTime"))) {
        // The service's answer decides which day is fetched again, so an event moved to another
        // day is refreshed on its new one. The merge replaces by id, so the moved event does not
        // appear twice.
        if (const auto at = EventUtils::serviceDate(start, manager->timeZone())) {
            refreshEvents(CalendarFetchRange::day(*at), GoogleCalendarRequestPriority::low);
            progress(QStringLiteral("Refreshed events for date ") + EventUtils::rfc3339(*at));
        }
    } else {
        progress(QStringLiteral("Updated event does not have a valid start date"));
    }
    progress(QStringLiteral("Successfully updated event %1 for account %2").arg(eventId, email));
}
