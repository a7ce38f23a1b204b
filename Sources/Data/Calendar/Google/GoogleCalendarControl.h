#pragma once

#include "Data/Calendar/Google/CalendarFetchRange.h"
#include "Data/Calendar/Google/GoogleAccountManager.h"
#include "Data/Calendar/Google/GoogleCalendarEventField.h"
#include "Data/Calendar/Google/GoogleCalendarRequestQueue.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/IdentifiedArray.h"
#include "Models/Event.h"

#include <qcoro/qcorotask.h>

#include <memory>

enum class RecurringEventDeletionScope { thisInstanceOnly, allEvents, thisAndFollowing };

// The Google side of the shared event file: refreshes merge each account's
// events of a window into "allEvents.json" (leaving the system store's and
// other accounts' events alone), and changes and deletions go to the service
// first and reach the file once it has taken them.
class GoogleCalendarControl : public std::enable_shared_from_this<GoogleCalendarControl> {
public:
    GoogleCalendarControl(std::shared_ptr<GoogleAccountManager> accountManager, std::shared_ptr<arch::BackgroundTasks> tasks);

    // Starts the refresh in the background and returns at once.
    void refreshEvents(CalendarFetchRange range, GoogleCalendarRequestPriority priority);
    // The refresh itself: every stored account in turn. Throws only when no
    // account is stored or the accounts cannot be read.
    QCoro::Task<void> refreshEventsNow(CalendarFetchRange range, GoogleCalendarRequestPriority priority);

    // Ids are the service's own (GoogleKeys::serviceID of the shared keys).
    QCoro::Task<void> updateEvent(QString email, QString calendarId, QString eventId, QList<GoogleCalendarEventField> updates);

    QCoro::Task<void> deleteEvent(Event event, RecurringEventDeletionScope scope, QString sendUpdates);

    // One account's fetched events into the shared array: the account's events
    // that start in [start, end) and were not fetched go; fetched ones replace
    // theirs in place or are appended.
    static void mergeAccountEvents(const QList<Event>& fetched, const QString& email, Date start, Date end,
                                   arch::IdentifiedArray<Event>& events);

    const std::shared_ptr<GoogleAccountManager>& accountManager() const { return m_accountManager; }

private:
    QCoro::Task<void> deleteSingleEvent(QString email, QString calendarId, QString eventId, QString sendUpdates);
    QCoro::Task<void> deleteRecurringSeries(QString email, QString calendarId, QString seriesId, QString sendUpdates);
    QCoro::Task<void> deleteThisAndFollowing(Event event, QString sendUpdates);

    std::shared_ptr<GoogleAccountManager> m_accountManager;
    std::shared_ptr<arch::BackgroundTasks> m_tasks;
};

// `googleCalendarControl`. Live: one control. Test: a new control per read,
// over the test's account manager.
struct GoogleCalendarControlProvider {
    using Value = std::shared_ptr<GoogleCalendarControl>;
    static Value liveValue();
    static Value testValue();
};
