#include "Data/Calendar/System/CalendarControl.h"

#include "Arch/BuiltinDependencies.h"
#include "Platform/Log/Log.h"
#include "Platform/Settings/TypedSettings.h"

#include <QCoroFuture>
#include <QCoroSignal>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QThread>

#include <cstdio>
#include <mutex>
#include <optional>

VELBIN_LOG_CATEGORY(lcCalendarControl, "CalendarControl")

namespace {

void printLine(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The source filter: every calendar of the folder is a local one; a CalDAV
// calendar would pass only as the account titled "iCloud".
bool passesSourceFilter(const SystemEvent& event)
{
    if (!event.calendar)
        return false;
    switch (event.calendar->sourceKind) {
    case SystemCalendarSourceKind::local: return true;
    case SystemCalendarSourceKind::calDAV: return event.calendar->title == QStringLiteral("iCloud");
    default: return false;
    }
}

bool overlapsWindow(const SystemEvent& event, Date start, Date end)
{
    if (event.startDate >= end)
        return false;
    return event.endDate > start || (event.endDate == event.startDate && event.startDate >= start);
}

struct DayWindow {
    Date start;
    Date end;
    bool valid = false;
};

DayWindow windowOf(Date date, const QTimeZone& zone)
{
    const QDate day = date.toQDateTime(zone).date();
    const QDateTime start(day, QTime(0, 0), zone);
    const QDateTime end(day.addDays(1), QTime(0, 0), zone);
    if (!day.isValid() || !start.isValid() || !end.isValid())
        return {};
    return {Date::fromQDateTime(start), Date::fromQDateTime(end), true};
}

// The window the question belongs to: the active one, else the first shown window (no window
// is active for a moment while one screen gives way to the next, or without a window manager).
QWidget* promptParent()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowType() == Qt::Window && !widget->testAttribute(Qt::WA_DontShowOnScreen))
            return widget;
    return nullptr;
}

QCoro::Task<bool> askWithDialog(QString folder)
{
    QMessageBox* box = new QMessageBox(promptParent());
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(QCoreApplication::translate("CalendarControl", "Calendar access"));
    box->setTextFormat(Qt::PlainText);
    // The folder stays on one line: a word joiner after each slash keeps the
    // line from breaking inside the path.
    folder.replace(QLatin1Char('/'), QStringLiteral("/\u2060"));
    box->setText(QCoreApplication::translate("CalendarControl",
                                             "Velbin would like to read and change the events of the calendars in %1.")
                     .arg(folder));
    QPushButton* allow = box->addButton(QCoreApplication::translate("CalendarControl", "Allow"), QMessageBox::AcceptRole);
    box->addButton(QCoreApplication::translate("CalendarControl", "Don’t Allow"), QMessageBox::RejectRole);
    QPointer<QMessageBox> guard(box);
    box->open();
    co_await qCoro(box, &QMessageBox::finished);
    const bool granted = guard && box->clickedButton() == allow;
    if (guard)
        box->deleteLater();
    co_return granted;
}

QCoro::Task<bool> refuse(QString)
{
    co_return false;
}

QString configuredFolder()
{
    const auto stored = TypedSettings::instance().value(CalendarControl::folderSettingKey());
    const QString folder = stored ? stored->toString() : QString();
    return folder.isEmpty() ? VdirCalendarStore::defaultFolder() : folder;
}

CalendarControlProvider::Value makeControl(CalendarControl::ConsentPrompt prompt)
{
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    CalendarControlProvider::Value control;
    // The watcher and timers belong to the GUI thread, whoever reads first.
    auto make = [&] {
        auto store = std::make_shared<VdirCalendarStore>(configuredFolder(), zone);
        control = std::make_shared<CalendarControl>(store, zone, prompt);
    };
    QObject* gui = QCoreApplication::instance();
    if (gui && QThread::currentThread() != gui->thread())
        QMetaObject::invokeMethod(gui, make, Qt::BlockingQueuedConnection);
    else
        make();
    return control;
}

// Every day-window query of one refresh: one store read covering them all,
// with the store's generation it shows.
QCoro::Task<std::pair<QList<SystemEvent>, quint64>> readWindow(std::shared_ptr<VdirCalendarStore> store, Date start,
                                                               Date end)
{
    auto job = [start, end](VdirCalendarFolder& folder) {
        quint64 generation = 0;
        QList<SystemEvent> events = folder.events(start, end, &generation);
        return std::make_pair(events, generation);
    };
    auto future = store->run(job);
    co_return co_await future;
}

// The folder's calendars into the shared calendar list, which the grid and the
// event editor look each event's calendar up in.
QCoro::Task<> listCalendars(std::shared_ptr<VdirCalendarStore> store)
{
    auto job = [](VdirCalendarFolder& folder) { return folder.calendars(); };
    auto future = store->run(job);
    const QList<SystemCalendar> calendars = co_await future;
    arch::IdentifiedArray<UserCalendar> merged = SharedKey::allCalendars().value();
    CalendarControl::mergeCalendars(calendars, merged);
    if (merged == SharedKey::allCalendars().value())
        co_return; // the file is written only when the list changed
    SharedKey::allCalendars().withLock(
        [&](arch::IdentifiedArray<UserCalendar>& list) { CalendarControl::mergeCalendars(calendars, list); });
}

// A folder with no calendar that takes new events gets one, so that the
// planner has somewhere to put them; it joins the calendar list at once.
QCoro::Task<> makeFirstCalendar(std::shared_ptr<VdirCalendarStore> store)
{
    auto job = [](VdirCalendarFolder& folder) -> std::optional<SystemStoreResult> {
        if (folder.defaultCalendarForNewEvents())
            return std::nullopt;
        QString id = QStringLiteral("personal");
        for (int n = 2; QFileInfo::exists(folder.root() + u'/' + id); ++n)
            id = QStringLiteral("personal-%1").arg(n);
        return folder.createCalendar(id, CalendarControl::firstCalendarTitle(), CalendarControl::firstCalendarColor());
    };
    auto future = store->run(job);
    const std::optional<SystemStoreResult> made = co_await future;
    if (!made)
        co_return;
    if (!*made) {
        qCWarning(lcCalendarControl, "Could not make a calendar: %s", qUtf8Printable(made->error));
        co_return;
    }
    co_await listCalendars(store);
}

// Whether the entries of the store's events are as the last merge left them,
// whatever other writers changed in the array since.
bool appleEntriesAsLeft(const arch::IdentifiedArray<Event>& array, const arch::IdentifiedArray<Event>& left)
{
    if (array.sharesStorageWith(left))
        return true;
    const auto difference = array.differenceFrom(left, 64);
    if (!difference)
        return false;
    for (const auto* ids : {&difference->changed, &difference->added, &difference->moved})
        for (const QString& id : *ids)
            if (const Event* e = array.byId(id); e && e->source.isAppleCalendar())
                return false;
    for (const QString& id : difference->removed)
        if (const Event* e = left.byId(id); e && e->source.isAppleCalendar())
            return false;
    // A changed entry that was the store's before.
    for (const QString& id : difference->changed)
        if (const Event* e = left.byId(id); e && e->source.isAppleCalendar())
            return false;
    return true;
}

QList<Event> dayEventsOf(const QList<SystemEvent>& read, const QList<DayWindow>& windows)
{
    QList<Event> events;
    for (const DayWindow& window : windows)
        for (const SystemEvent& e : read)
            if (overlapsWindow(e, window.start, window.end) && passesSourceFilter(e))
                events << Event::fromEKEvent(e);
    return events;
}

} // namespace

struct CalendarControl::Merged {
    std::mutex mutex;
    QHash<double, quint64> days; // day start -> generation of the store merged
    arch::IdentifiedArray<Event> left;
    CalendarControl::EntriesByEvent entries; // of `left`
    // The windows of the days last refreshed (worked out in the time zone once).
    QList<Date> windowDays;
    QList<DayWindow> windows;

    // The oldest generation the days were merged at; none when one was not merged.
    std::optional<quint64> since(const QList<std::pair<Date, Date>>& windows)
    {
        std::lock_guard lock(mutex);
        std::optional<quint64> oldest;
        for (const auto& w : windows) {
            const auto found = days.constFind(w.first.timeIntervalSinceReferenceDate());
            if (found == days.constEnd())
                return std::nullopt;
            oldest = std::min(oldest.value_or(*found), *found);
        }
        return oldest;
    }
    // `others`: the days merged before are still as they were left.
    // `changed`: the array was merged by mergeChanged, which kept the
    // entries up to date; otherwise they are gathered again.
    void note(const QList<std::pair<Date, Date>>& windows, quint64 generation, const arch::IdentifiedArray<Event>& array,
              bool others, bool changed = false)
    {
        std::lock_guard lock(mutex);
        if (!others)
            days.clear();
        for (const auto& w : windows)
            days.insert(w.first.timeIntervalSinceReferenceDate(), generation);
        left = array;
        if (!changed)
            entries = CalendarControl::entriesByEvent(array);
    }
    // Only while the array is as left (asLeft), whose entries `entries` holds.
    void mergeChanged(const QList<Event>& events, const QSet<QString>& changed, const QList<std::pair<Date, Date>>& spans,
                      arch::IdentifiedArray<Event>& array)
    {
        std::lock_guard lock(mutex);
        CalendarControl::mergeChangedEvents(events, changed, spans, array, &entries);
    }
    QList<DayWindow> windowsOf(const QList<Date>& list, const QTimeZone& zone, bool* failed)
    {
        {
            std::lock_guard lock(mutex);
            if (list == windowDays) {
                *failed = windows.size() < list.size();
                return windows;
            }
        }
        QList<DayWindow> result;
        *failed = false;
        for (const Date& day : list) {
            const DayWindow window = windowOf(day, zone);
            if (!window.valid) {
                *failed = true;
                break;
            }
            result << window;
        }
        std::lock_guard lock(mutex);
        windowDays = list;
        windows = result;
        return result;
    }
    bool asLeft(const arch::IdentifiedArray<Event>& array)
    {
        std::lock_guard lock(mutex);
        return !days.isEmpty() && appleEntriesAsLeft(array, left);
    }
};

namespace {

QCoro::Task<> refreshDays(std::shared_ptr<VdirCalendarStore> store, QTimeZone zone, QList<Date> days,
                          std::shared_ptr<CalendarControl::Merged> merged)
{
    bool failed = false;
    const QList<DayWindow> windows = merged->windowsOf(days, zone, &failed);
    QList<std::pair<Date, Date>> spans;
    for (const DayWindow& window : windows)
        spans.append({window.start, window.end});
    // Far-apart days are read one by one, near ones in one read.
    std::optional<std::pair<Date, Date>> once;
    if (!windows.isEmpty()) {
        Date first = windows.first().start, last = windows.first().end;
        for (const DayWindow& w : windows) {
            first = std::min(first, w.start);
            last = std::max(last, w.end);
        }
        if (last.timeIntervalSinceReferenceDate() - first.timeIntervalSinceReferenceDate() <= 62 * 86400.0)
            once = std::make_pair(first, last);
    }
    // Days merged before: only the events changed since are read and merged.
    if (once) {
        if (const std::optional<quint64> since = merged->since(spans)) {
            // A few changed files are read here at once: waiting for the
            // store's thread would cost more than reading them.
            std::optional<VdirCalendarFolder::Changes> quick = store->folder()->changesSinceIfFew(*since, once->first, once->second);
            if (!quick) {
                auto job = [since = *since, range = *once](VdirCalendarFolder& folder) {
                    return folder.changesSince(since, range.first, range.second);
                };
                auto future = store->run(job);
                quick = co_await future;
            }
            const VdirCalendarFolder::Changes& changes = *quick;
            const QList<Event> events = dayEventsOf(changes.events, windows);
            bool done = false;
            SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& array) {
                const bool asLeft = merged->asLeft(array);
                if (changes.everything)
                    CalendarControl::mergeDays(events, spans, array);
                else if (!asLeft)
                    return; // another writer changed the store's entries: read everything
                else if (!changes.identifiers.isEmpty())
                    merged->mergeChanged(events, changes.identifiers, spans, array);
                merged->note(spans, changes.generation, array, asLeft, !changes.everything);
                done = true;
            });
            if (done) {
                if (failed)
                    throw CalendarError::invalidDateRange();
                co_return;
            }
        }
    }
    QList<Event> events;
    quint64 generation = 0;
    if (once) {
        const auto read = co_await readWindow(store, once->first, once->second);
        events = dayEventsOf(read.first, windows);
        generation = read.second;
    } else {
        for (const DayWindow& window : windows) {
            const auto read = co_await readWindow(store, window.start, window.end);
            events << dayEventsOf(read.first, {window});
            generation = generation ? std::min(generation, read.second) : read.second;
        }
    }
    // The days read are merged under one lock, so readers never see a day
    // half merged and the shared file is written once per refresh.
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& array) {
        const bool asLeft = merged->asLeft(array);
        CalendarControl::mergeDays(events, spans, array);
        merged->note(spans, generation, array, asLeft);
    });
    if (failed)
        throw CalendarError::invalidDateRange();
}

} // namespace

CalendarControl::CalendarControl(std::shared_ptr<VdirCalendarStore> store, QTimeZone timeZone, ConsentPrompt prompt)
    : store(std::move(store)), m_merged(std::make_shared<Merged>()), m_timeZone(std::move(timeZone)),
      m_prompt(std::move(prompt))
{
    connect(this->store.get(), &VdirCalendarStore::changed, this, &CalendarControl::handleStoreChange);
}

CalendarControl::~CalendarControl()
{
    *m_alive = false;
}

std::optional<std::pair<Date, Date>> CalendarControl::dayWindow(Date date) const
{
    const DayWindow window = windowOf(date, m_timeZone);
    if (!window.valid)
        return std::nullopt;
    return std::make_pair(window.start, window.end);
}

QCoro::Task<bool> CalendarControl::requestAccess()
{
    TypedSettings& settings = TypedSettings::instance();
    if (const auto answered = settings.value(accessSettingKey())) {
        if (answered->toBool())
            co_return true;
        printLine(QStringLiteral("Access denied"));
        co_return false;
    }
    bool granted = false;
    try {
        auto prompt = m_prompt;
        const QString folder = store->root();
        granted = co_await prompt(folder);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Error requesting calendar access: ") + QString::fromUtf8(error.what()));
        co_return false;
    }
    settings.setValue(accessSettingKey(), granted);
    printLine(granted ? QStringLiteral("Access granted") : QStringLiteral("Access denied"));
    if (granted)
        co_await makeFirstCalendar(store);
    co_return granted;
}

QCoro::Task<QList<Event>> CalendarControl::fetchEvents(Date day)
{
    const DayWindow window = windowOf(day, m_timeZone);
    if (!window.valid)
        throw CalendarError::invalidDateRange();
    const auto read = co_await readWindow(store, window.start, window.end);
    QList<Event> events;
    for (const SystemEvent& e : read.first)
        if (passesSourceFilter(e))
            events << Event::fromEKEvent(e);
    co_return events;
}

QCoro::Task<> CalendarControl::refreshEvents(QList<Date> days)
{
    co_await listCalendars(store);
    co_await refreshDays(store, m_timeZone, days, m_merged);
}

void CalendarControl::mergeCalendars(const QList<SystemCalendar>& calendars, arch::IdentifiedArray<UserCalendar>& list)
{
    // The folder's calendars follow the folder: a calendar renamed, recoloured
    // or made read-only there is updated, one removed there leaves the list.
    // Each keeps the choice made on it (shown or hidden); calendars of other
    // sources are not the folder's to change.
    QSet<QString> present;
    for (const SystemCalendar& calendar : calendars) {
        UserCalendar entry = UserCalendar::fromEKCalendar(calendar);
        present.insert(entry.id);
        if (const UserCalendar* listed = list.byId(entry.id)) {
            entry.isVisible = listed->isVisible;
            if (entry == *listed)
                continue;
        }
        list.set(entry);
    }
    list.removeIf([&](const UserCalendar& c) { return c.calendarSource.isAppleCalendar() && !present.contains(c.id); });
}

void CalendarControl::mergeDayEvents(const QList<Event>& events, Date dayStart, Date dayEnd,
                                     arch::IdentifiedArray<Event>& array)
{
    mergeDays(events, {{dayStart, dayEnd}}, array);
}

namespace {

// An occurrence: its event and its start.
using OccurrenceKey = QPair<QString, double>;

// Each occurrence's first place in `events` (an occurrence fetched for
// several days counts once), and those places in order.
void firstOccurrences(const QList<Event>& events, QHash<OccurrenceKey, qsizetype>& fetched, QList<qsizetype>& order)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        const OccurrenceKey key{events[i].eventID, events[i].startDate.timeIntervalSinceReferenceDate()};
        if (!fetched.contains(key)) {
            fetched.insert(key, i);
            order << i;
        }
    }
}

bool startsInDays(Date start, const QList<std::pair<Date, Date>>& days)
{
    for (const auto& [dayStart, dayEnd] : days)
        if (start >= dayStart && start < dayEnd)
            return true;
    return false;
}

// A fetched occurrence under the id of the entry that stood for it (none: its own).
Event withKeptId(Event event, const QString& keptId)
{
    if (!keptId.isEmpty())
        event.id = keptId;
    return event;
}

} // namespace

void CalendarControl::mergeDays(const QList<Event>& events, const QList<std::pair<Date, Date>>& days,
                                arch::IdentifiedArray<Event>& array)
{
    // An occurrence is its event and its start: an entry whose event moved
    // within its day no longer stands for anything and goes. A refreshed
    // occurrence keeps the id of its entry and moves to the end, a new one is
    // appended. One pass removes (the array copies what it keeps), then the
    // fetched ones are appended in order; an occurrence fetched for several
    // days counts once.
    QHash<OccurrenceKey, qsizetype> fetched;
    QList<qsizetype> order;
    firstOccurrences(events, fetched, order);
    QHash<qsizetype, QString> keptIds;
    QSet<QString> drop;
    for (const Event& cached : array) {
        const auto found = fetched.constFind({cached.eventID, cached.startDate.timeIntervalSinceReferenceDate()});
        if (found != fetched.constEnd()) {
            // The first entry of an occurrence stands for it; later copies stay as they are.
            if (!keptIds.contains(*found)) {
                keptIds.insert(*found, cached.id);
                drop.insert(cached.id);
            }
            continue;
        }
        if (cached.source.isAppleCalendar() && startsInDays(cached.startDate, days))
            drop.insert(cached.id);
    }
    if (!drop.isEmpty())
        array.removeIf([&](const Event& e) { return drop.contains(e.id); });
    for (qsizetype i : order)
        array.appendIfAbsent(withKeptId(events[i], keptIds.value(i)));
}

void CalendarControl::mergeChangedEvents(const QList<Event>& events, const QSet<QString>& changed,
                                         const QList<std::pair<Date, Date>>& days, arch::IdentifiedArray<Event>& array,
                                         EntriesByEvent* entries)
{
    // As mergeDays, for the changed events alone; a refreshed occurrence is
    // updated where it stands, so that the rest of the array (and what
    // screens drew from it) stays untouched.
    QHash<OccurrenceKey, qsizetype> fetched;
    QList<qsizetype> order;
    firstOccurrences(events, fetched, order);
    // Few changes are compared directly, which a scan of a large array does faster than hashing.
    const QList<QString> few = changed.size() <= 8 ? QList<QString>(changed.begin(), changed.end()) : QList<QString>();
    auto isChanged = [&](const QString& eventID) {
        if (few.isEmpty())
            return changed.contains(eventID);
        for (const QString& id : few)
            if (id == eventID)
                return true;
        return false;
    };
    QHash<qsizetype, QString> keptIds;
    QStringList drop;
    auto consider = [&](const Event& cached) {
        const auto found = fetched.constFind({cached.eventID, cached.startDate.timeIntervalSinceReferenceDate()});
        if (found != fetched.constEnd()) {
            if (!keptIds.contains(*found))
                keptIds.insert(*found, cached.id);
            return;
        }
        if (cached.source.isAppleCalendar() && startsInDays(cached.startDate, days))
            drop << cached.id;
    };
    if (entries) {
        for (const QString& eventID : changed)
            for (const QString& id : entries->value(eventID))
                if (const Event* cached = array.byId(id))
                    consider(*cached);
    } else {
        for (const Event& cached : array)
            if (isChanged(cached.eventID))
                consider(cached);
    }
    for (const QString& id : std::as_const(drop))
        array.remove(id);
    QStringList appended;
    for (qsizetype i : order) {
        const auto kept = keptIds.constFind(i);
        if (kept == keptIds.constEnd()) {
            if (array.appendIfAbsent(events[i]))
                appended << events[i].id;
            continue;
        }
        const Event copy = withKeptId(events[i], *kept);
        if (const Event* now = array.byId(copy.id); !now || !(*now == copy))
            array.set(copy);
    }
    if (!entries)
        return;
    // Kept entries stand where they stood, new ones at the end: array order.
    for (const QString& eventID : changed) {
        QStringList now;
        for (const QString& id : entries->value(eventID))
            if (const Event* e = array.byId(id); e && e->eventID == eventID)
                now << id;
        for (const QString& id : std::as_const(appended))
            if (const Event* e = array.byId(id); e && e->eventID == eventID)
                now << id;
        if (now.isEmpty())
            entries->remove(eventID);
        else
            entries->insert(eventID, now);
    }
}

CalendarControl::EntriesByEvent CalendarControl::entriesByEvent(const arch::IdentifiedArray<Event>& array)
{
    EntriesByEvent entries;
    for (const Event& e : array)
        if (e.source.isAppleCalendar())
            entries[e.eventID] << e.id;
    return entries;
}

QList<Date> CalendarControl::displayedDays(Date start, Date end) const
{
    const QDateTime from = start.toQDateTime(m_timeZone);
    const QDateTime to = end.toQDateTime(m_timeZone);
    // The day of the end is shown too: the planner's range ends at 00:00 of its last day.
    const qint64 count = std::max<qint64>(from.date().daysTo(to.date()) + 1, 1);
    QList<Date> days;
    for (qint64 i = 0; i < count; ++i) {
        const QDateTime day = from.addDays(i);
        if (day.isValid())
            days << Date::fromQDateTime(day);
    }
    return days;
}

void CalendarControl::handleStoreChange()
{
    const Date start = SharedKey::displayStartDate().value();
    const Date end = SharedKey::displayEndDate().value();
    if (!m_shownDays || m_shownDays->start != start || m_shownDays->end != end)
        m_shownDays = ShownDays{start, end, displayedDays(start, end)};
    (void)refreshAfterChange(m_shownDays->days);
}

QCoro::Task<> CalendarControl::refreshAfterChange(QList<Date> days)
{
    QPointer<CalendarControl> self(this);
    auto store = this->store;
    auto merged = m_merged;
    const QTimeZone zone = m_timeZone;
    try {
        co_await refreshDays(store, zone, days, merged);
    } catch (const std::exception& error) {
        qCDebug(lcCalendarControl) << "Reload after a store change failed:" << error.what();
    }
    if (self)
        emit self->storeChangeHandled();
}

QCoro::Task<QString> CalendarControl::createEvent(Event event)
{
    SystemEvent created;
    created.title = event.title;
    created.startDate = event.startDate;
    created.endDate = event.endDate;
    auto job = [created](VdirCalendarFolder& folder) mutable {
        const SystemStoreResult result = folder.save(created, SystemEventSpan::thisEvent);
        std::optional<SystemEvent> saved;
        if (result && created.eventIdentifier)
            saved = folder.event(*created.eventIdentifier);
        return std::make_pair(result, saved);
    };
    auto future = store->run(job);
    const auto outcome = co_await future;
    const SystemStoreResult result = outcome.first;
    const std::optional<SystemEvent> saved = outcome.second;
    if (!result)
        throw CalendarError::store(result.error);
    if (!saved)
        throw CalendarError::store(QStringLiteral("The new event cannot be read back"));
    const Event entry = Event::fromEKEvent(*saved);
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& array) { array.appendIfAbsent(entry); });
    co_return entry.id;
}

QCoro::Task<bool> CalendarControl::saveEvent(SystemEvent event, SystemEventSpan span)
{
    struct Outcome {
        SystemStoreResult result;
        std::optional<QString> identifierBefore;
        std::optional<Date> startBefore; // the occurrence's start as the store held it
        std::optional<SystemEvent> reread;
    };
    auto job = [event, span](VdirCalendarFolder& folder) mutable {
        Outcome outcome;
        outcome.identifierBefore = event.eventIdentifier;
        if (event.eventIdentifier)
            if (auto before = folder.occurrence(*event.eventIdentifier, event.occurrenceDate))
                outcome.startBefore = before->startDate;
        outcome.result = folder.save(event, span);
        if (outcome.result && event.eventIdentifier)
            outcome.reread = folder.occurrence(*event.eventIdentifier, event.occurrenceDate);
        return outcome;
    };
    auto future = store->run(job);
    const Outcome outcome = co_await future;
    if (!outcome.result) {
        qCCritical(lcCalendarControl, "Error saving event: %s", qUtf8Printable(outcome.result.error));
        co_return false;
    }
    if (!outcome.reread) {
        qCCritical(lcCalendarControl, "EKEvent with ID %s not found", qUtf8Printable(event.eventIdentifier.value_or(QString())));
        co_return false;
    }
    Event reread = Event::fromEKEvent(*outcome.reread);
    const bool repeating = outcome.reread->hasRecurrenceRules;
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& array) {
        if (!outcome.identifierBefore) {
            array.appendIfAbsent(reread);
            return;
        }
        const QString before = *outcome.identifierBefore;
        // The entry of this occurrence: the one of the series that starts
        // where the occurrence started; for a single event, its one entry.
        std::optional<QString> matched;
        for (const Event& cached : array) {
            if (cached.eventID != before)
                continue;
            if (!repeating || !outcome.startBefore || cached.startDate == *outcome.startBefore) {
                matched = cached.id;
                break;
            }
        }
        if (matched)
            reread.id = *matched;
        array.removeIf([&](const Event& e) {
            if (e.eventID != before)
                return false;
            if (matched && e.id == *matched)
                return true;
            if (!repeating)
                return true; // stale copies of a single event
            // The following occurrences of a split series are read again with their days.
            return span == SystemEventSpan::futureEvents && outcome.startBefore && e.startDate > *outcome.startBefore;
        });
        array.appendIfAbsent(reread);
    });
    co_return true;
}

QCoro::Task<std::optional<Event>> CalendarControl::event(QString identifier)
{
    const std::optional<SystemEvent> found = co_await systemEvent(identifier);
    if (!found) {
        qCCritical(lcCalendarControl, "EKEvent with ID %s not found", qUtf8Printable(identifier));
        co_return std::nullopt;
    }
    co_return Event::fromEKEvent(*found);
}

QCoro::Task<std::optional<SystemEvent>> CalendarControl::systemEvent(QString identifier)
{
    auto job = [identifier](VdirCalendarFolder& folder) { return folder.event(identifier); };
    auto future = store->run(job);
    co_return co_await future;
}

QCoro::Task<> CalendarControl::deleteEvent(SystemEvent event, SystemEventSpan span, QString entryID)
{
    auto job = [event, span](VdirCalendarFolder& folder) {
        const SystemStoreResult result = folder.remove(event, span);
        const bool seriesGone = !event.eventIdentifier || !folder.event(*event.eventIdentifier);
        return std::make_pair(result, seriesGone);
    };
    auto future = store->run(job);
    const auto outcome = co_await future;
    const SystemStoreResult result = outcome.first;
    const bool seriesGone = outcome.second;
    if (!result)
        throw CalendarError::store(result.error);
    SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& array) {
        if (span == SystemEventSpan::thisEvent) {
            array.remove(entryID);
            return;
        }
        if (!event.eventIdentifier)
            return;
        // This and the following occurrences: earlier ones stay unless the
        // whole series went.
        const Date from = event.occurrenceDate ? std::min(*event.occurrenceDate, event.startDate) : event.startDate;
        array.removeIf([&](const Event& e) {
            return e.eventID == *event.eventIdentifier && (seriesGone || e.startDate >= from);
        });
        array.remove(entryID);
    });
}

QCoro::Task<std::optional<SystemEvent>> CalendarControl::occurrence(QString identifier, Date date)
{
    const DayWindow window = windowOf(date, m_timeZone);
    if (!window.valid)
        co_return std::nullopt;
    const auto read = co_await readWindow(store, window.start, window.end);
    for (const SystemEvent& e : read.first)
        if (e.eventIdentifier && *e.eventIdentifier == identifier)
            co_return e;
    co_return std::nullopt;
}

CalendarControlProvider::Value CalendarControlProvider::liveValue()
{
    return makeControl(askWithDialog);
}

CalendarControlProvider::Value CalendarControlProvider::testValue()
{
    return makeControl(refuse);
}

CalendarControlProvider::Value CalendarControlProvider::previewValue()
{
    return testValue();
}
