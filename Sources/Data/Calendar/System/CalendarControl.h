#pragma once

#include "Data/Calendar/System/CalendarError.h"
#include "Models/SharedKeys.h"
#include "Platform/Calendar/VdirCalendarStore.h"

#include "Arch/IdentifiedArray.h"
#include "Arch/Shared.h"
#include "VelCore/Date.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The app's door to the system calendar store (a vdir folder): reads the
// events of days into the shared event file "allEvents.json", reloads the
// displayed days when the store changes, and writes single events back.
class CalendarControl : public QObject {
    Q_OBJECT
public:
    // Asks the user once whether the app may use the calendars; true to allow.
    using ConsentPrompt = std::function<QCoro::Task<bool>(QString folder)>;

    // Settings: the user's answer (a Boolean) and the calendar folder (text).
    static QString accessSettingKey() { return QStringLiteral("calendarAccessGranted"); }
    static QString folderSettingKey() { return QStringLiteral("calendarFolder"); }

    // Dates are read in `timeZone` (that of the calendar dependency).
    CalendarControl(std::shared_ptr<VdirCalendarStore> store, QTimeZone timeZone, ConsentPrompt prompt);
    ~CalendarControl() override;

    // The shared calendar list; nothing here reads or writes it.
    arch::Shared<arch::IdentifiedArray<UserCalendar>> allCalendars = SharedKey::allCalendars();
    const std::shared_ptr<VdirCalendarStore> store;

    // The calendar made in a folder that has none to take new events.
    static QString firstCalendarTitle() { return QStringLiteral("Personal"); }
    static QString firstCalendarColor() { return QStringLiteral("#3E95FF"); }

    // True when the user has allowed the app to read and write events (asked
    // once, kept in the settings). On the user's yes, a folder with no
    // calendar for new events gets one ("Personal").
    QCoro::Task<bool> requestAccess();
    // The events of the day of `day`, in the store's order. Throws CalendarError.
    QCoro::Task<QList<Event>> fetchEvents(Date day);
    // Lists the folder's calendars the calendar list lacks, then reads and merges each day in turn;
    // throws CalendarError (days merged before stay merged).
    QCoro::Task<> refreshEvents(QList<Date> days);
    // The folder's calendars the calendar list lacks, added to it (called inside its lock).
    static void mergeCalendars(const QList<SystemCalendar>& calendars, arch::IdentifiedArray<UserCalendar>& list);
    // One day's fetched events into the shared array (called inside its lock).
    static void mergeDayEvents(const QList<Event>& events, Date dayStart, Date dayEnd, arch::IdentifiedArray<Event>& array);
    // The same for several days at once, in one pass over the array.
    static void mergeDays(const QList<Event>& events, const QList<std::pair<Date, Date>>& days,
                          arch::IdentifiedArray<Event>& array);
    // The same for the events with the identifiers `changed` alone (`events`
    // are their occurrences in the days): their entries are updated where they
    // stand, those gone from the days are removed, new ones appended; every
    // other entry stays as it is. `entries`, when given, holds the ids of the
    // store's entries of each event in array order, as the array stands: the
    // changed events' entries are looked up there instead of in the whole
    // array, and it is kept up to date.
    using EntriesByEvent = QHash<QString, QStringList>;
    static void mergeChangedEvents(const QList<Event>& events, const QSet<QString>& changed,
                                   const QList<std::pair<Date, Date>>& days, arch::IdentifiedArray<Event>& array,
                                   EntriesByEvent* entries = nullptr);
    // The store's entries of `array` by event, in array order.
    static EntriesByEvent entriesByEvent(const arch::IdentifiedArray<Event>& array);
    // Reloads the displayed days (run on a store change).
    void handleStoreChange();
    // The days the planner shows: from the day of `start` through the day of
    // `end` (also when `end` is its midnight, as the planner's range ends), at least one.
    QList<Date> displayedDays(Date start, Date end) const;

    // A new event in the default calendar with the title, start and end of
    // `event`; gives the id of its new entry in the shared array. Throws CalendarError.
    QCoro::Task<QString> createEvent(Event event);
    // Saves a changed (or new) system event and mirrors it in the shared array; false on failure.
    QCoro::Task<bool> saveEvent(SystemEvent event, SystemEventSpan span);
    // The event with the store's identifier, converted; nothing when not found.
    QCoro::Task<std::optional<Event>> event(QString identifier);
    // The store's event with the identifier (its first occurrence), for editing.
    QCoro::Task<std::optional<SystemEvent>> systemEvent(QString identifier);
    // Removes the event (one occurrence or this and the following ones) and
    // its entries in the shared array. Throws CalendarError.
    QCoro::Task<> deleteEvent(SystemEvent event, SystemEventSpan span, QString entryID);
    // The occurrence of the event on the day of `date`.
    QCoro::Task<std::optional<SystemEvent>> occurrence(QString identifier, Date date);

    // [start of the day of `date`, start of the next day); none when it cannot be formed.
    std::optional<std::pair<Date, Date>> dayWindow(Date date) const;

signals:
    // A reload started by a store change has ended.
    void storeChangeHandled();

public:
    // What this control merged last: the days with the store's generation and the array as it
    // left it, so that a later refresh merges only the events changed since.
    struct Merged;

private:
    QCoro::Task<> refreshAfterChange(QList<Date> days);

    std::shared_ptr<Merged> m_merged;
    // The days shown, as handleStoreChange last worked them out.
    struct ShownDays {
        Date start, end;
        QList<Date> days;
    };
    std::optional<ShownDays> m_shownDays;
    QTimeZone m_timeZone;
    ConsentPrompt m_prompt;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// `calendarControl`. Live: one control over the folder of the "calendarFolder"
// setting (default ~/.local/share/calendars), made on first use. Test and
// preview: a control over the same folder (the test's data folder) whose
// consent prompt refuses.
struct CalendarControlProvider {
    using Value = std::shared_ptr<CalendarControl>;
    static Value liveValue();
    static Value testValue();
    static Value previewValue();
};
