/*
 * Serves the events of a folder of calendar folders holding .ics files and writes changes back
 * into those files. Calls that read or change events take the mutex and run sync(), which uses
 * inotify to re-read what changed and falls back to looking at every file where no watch stands. A
 * file passes through look(), parse() and apply(); assignUid() then picks the copy that counts and
 * logs its identifier under a rising generation, from which changesSince() answers. Saves and
 * removals check the cached item, edit a freshly parsed libical tree and write it whole, then sync
 * that calendar so the cache matches.
 */
#include "Platform/Calendar/VdirCalendarFolder.h"

#include "Platform/Calendar/IcsItem.h"
#include "Platform/Files/AtomicFile.h"
#include "Platform/Log/Log.h"

#include <libical/ical.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <utility>
#include <vector>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

VELBIN_LOG_CATEGORY(lcCalendarStore, "CalendarStore")

struct VdirCalendarFolder::CachedFile {
    // Modification time, size and inode together are the stamp by which look() tells an unchanged
    // file. The inode catches a file replaced by another of the same size and time.
    qint64 mtimeNs = 0;
    qint64 size = 0;
    quint64 inode = 0;
    QList<std::shared_ptr<Ics::Item>> items; // empty when the file is unusable
    // The file holds other events than one with a UID (an export, a holiday
    // calendar): its events are read-only, as a write would rewrite the others.
    bool shared = false;

    // The pointer belongs to this cache entry and ends with it, so it must not be kept across a
    // sync. Code that goes on working while files are written holds the shared pointer instead.
    const Ics::Item* item(const QString& uid) const
    {
        for (const auto& i : items)
            if (i->uid() == uid)
                return i.get();
        return nullptr;
    }
};

// What an event's identifier names: the file that counts for it and its UID there.
struct VdirCalendarFolder::Entry {
    // For an event in a file of its own the UID here equals the key. In a shared file the key also
    // carries the file name, and this UID is what finds the item inside that file.
    QString fileName;
    QString uid;
};

struct VdirCalendarFolder::Calendar {
    SystemCalendar calendar;
    QString path;
    QHash<QString, CachedFile> files; // by file name
    // Events by the UID that makes copies of one event (an event without a
    // UID: its file and place): every file holding it, by name, and the one
    // that counts (the latest copy).
    QHash<QString, QStringList> namesByUid;
    // Maps a UID to the file that counts for it. assignUid() changes this map, keyByUid and byKey
    // together, so that a UID with no usable copy is absent from all three.
    QHash<QString, QString> byUid;
    QHash<QString, QString> keyByUid; // the identifier's part after the calendar, as shown
    QHash<QString, Entry> byKey;      // and back
    int watch = -1;                   // -1: every file is looked at on each read
    bool rescan = true;               // the folder to be listed again
    bool metadataDirty = true;
    QSet<QString> dirty;              // files the watch named since the last read
};

// What one file's visit to the disk yields, carried from look() to parse() to apply(). It stays
// apart from the calendar's maps until apply(), which lets several be filled on different threads
// at once.
struct VdirCalendarFolder::Reading {
    QString name;
    bool exists = false;
    bool opened = false;
    CachedFile file;
    QString why;
};

namespace {

// Freeing a component also frees the properties and components inside it. A component added to a
// tree therefore belongs to the tree, while one taken out of it must be freed by hand.
struct ComponentDeleter {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A missing or unreadable file gives the same empty text as an empty one, and the callers treat
// both as not set. At most 4096 bytes are read, and trimming drops a line end left by an editor.
QString readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// Text that Qt cannot read as a colour gives no components, which is how SystemColor says
// unreadable. For example "#ff0000" gives 1, 0, 0 and opacity 1.
SystemColor parseColor(const QString& text)
{
    const QColor color = QColor::fromString(text);
    if (!color.isValid())
        return SystemColor{};
    return SystemColor::rgb(color.redF(), color.greenF(), color.blueF(), color.alphaF());
}

icaltimetype nowUtc()
{
    return icaltime_current_time_with_zone(icaltimezone_get_utc_timezone());
}

// Asks for the first property again after each removal, because a freed property cannot be stepped
// on from. libical keeps one property cursor per component, so calling this inside a first/next
// loop over the same component would disturb that loop.
void removeAll(icalcomponent* component, icalproperty_kind kind)
{
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

// The old property goes in either case, so an unset or empty value removes the field from the file
// instead of leaving an empty one. changesAnything() treats unset and empty alike for the same
// reason.
void setText(icalcomponent* component, icalproperty_kind kind, const std::optional<QString>& value)
{
    removeAll(component, kind);
    if (!value || value->isEmpty())
        return;
    icalcomponent_add_property(component, Ics::newTextProperty(kind, *value));
}

// SEQUENCE and DTSTAMP of a raw VEVENT, to find the copy that counts.
std::pair<int, double> rankOf(icalcomponent* component)
{
    icalproperty* sequence = icalcomponent_get_first_property(component, ICAL_SEQUENCE_PROPERTY);
    icalproperty* stamp = icalcomponent_get_first_property(component, ICAL_DTSTAMP_PROPERTY);
    // Stands for a missing DTSTAMP and ranks below any real one. Pairs compare by SEQUENCE first,
    // so a copy with SEQUENCE 2 and no stamp (2, -1e18) still beats one with SEQUENCE 1 and a
    // recent stamp.
    double seconds = -1e18;
    if (stamp) {
        const icaltimetype t = icalproperty_get_dtstamp(stamp);
        if (!icaltime_is_null_time(t))
            seconds = double(icaltime_as_timet_with_zone(t, icaltimezone_get_utc_timezone()));
    }
    return {sequence ? icalproperty_get_sequence(sequence) : 0, seconds};
}

// A date-time property for an instant, written in the form of `form` (its
// zone, UTC or floating), or as a date for all-day events.
icalproperty* timeProperty(icalproperty_kind kind, Date instant, const Ics::WallTime& form, bool allDay,
                           const QTimeZone& localZone)
{
    // Date counts from its own reference date, and the offset turns that into Unix seconds.
    // Fractions of a second are cut, as iCalendar times have none.
    const qint64 unix = qint64(instant.timeIntervalSinceReferenceDate() + Date::unixEpochOffset);
    icaltimetype t = icaltime_null_time();
    const char* tzid = nullptr;
    // Declared out here because `tzid` points into it and is used after the branch that fills it.
    QByteArray tzidBytes;
    auto fromQt = [&](const QTimeZone& zone) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(unix, zone);
        t.year = local.date().year();
        t.month = local.date().month();
        t.day = local.date().day();
        t.hour = local.time().hour();
        t.minute = local.time().minute();
        t.second = local.time().second();
    };
    // An all-day event is stored as an instant at local midnight, so its day must be read in the
    // local zone. Midnight on 1 May in a zone two hours ahead of UTC is 22:00 on 30 April in UTC,
    // which would write the wrong date.
    if (allDay) {
        const QDate date = QDateTime::fromSecsSinceEpoch(unix, localZone).date();
        t = icaltime_null_date();
        t.year = date.year();
        t.month = date.month();
        t.day = date.day();
    } else if (form.kind == Ics::WallTime::Kind::zoned) {
        // libical's own zone comes first, since it may be the file's VTIMEZONE with rules that the
        // system's zone of that name does not have. The Qt zone serves for names libical does not
        // know.
        if (form.icalZone) {
            t = icaltime_from_timet_with_zone(time_t(unix), 0, form.icalZone);
            // The value is to hold bare wall-clock fields. The zone is named by the TZID parameter
            // added at the end, with the same text the file used.
            t.zone = nullptr;
        } else {
            fromQt(form.qtZone);
        }
        tzidBytes = form.tzid.toUtf8();
        tzid = tzidBytes.constData();
    } else if (form.kind == Ics::WallTime::Kind::floating) {
        fromQt(localZone);
    } else {
        // UTC times come here, and so does a date form asked for a timed value, which has no zone
        // to keep.
        t = icaltime_from_timet_with_zone(time_t(unix), 0, icaltimezone_get_utc_timezone());
    }
    icalproperty* p = icalproperty_new(kind);
    icalproperty_set_value(p, allDay ? icalvalue_new_date(t) : icalvalue_new_datetime(t));
    if (tzid)
        icalproperty_add_parameter(p, icalparameter_new_tzid(tzid));
    return p;
}

void setTime(icalcomponent* component, icalproperty_kind kind, Date instant, const Ics::WallTime& form, bool allDay,
             const QTimeZone& localZone)
{
    removeAll(component, kind);
    icalcomponent_add_property(component, timeProperty(kind, instant, form, allDay, localZone));
}

// The instant a raw property of the file names, read like the item read it.
Date instantOf(const Ics::Item& item, icalproperty* property, const icaltimetype& t)
{
    Ics::WallTime w;
    w.year = t.year;
    w.month = t.month;
    w.day = t.day;
    w.hour = t.hour;
    w.minute = t.minute;
    w.second = t.second;
    if (t.is_date) {
        w.kind = Ics::WallTime::Kind::date;
    } else if (icaltime_is_utc(t)) {
        w.kind = Ics::WallTime::Kind::utc;
    } else if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        const QString name = QString::fromUtf8(icalparameter_get_tzid(tzid));
        // The raw property gives only a zone name, so the zone is looked up among those the item
        // resolved for its starts and recurrence ids. A name found in none of them leaves the time
        // floating, that is, read in the local zone.
        w.kind = Ics::WallTime::Kind::floating;
        QList<const Ics::Component*> components;
        if (item.master())
            components << item.master();
        for (const Ics::Component& o : item.overrides())
            components << &o;
        for (const Ics::Component* c : components) {
            for (const Ics::WallTime* form : {&c->start, c->recurrenceId ? &*c->recurrenceId : nullptr}) {
                if (form && form->tzid == name && form->kind == Ics::WallTime::Kind::zoned) {
                    w.kind = form->kind;
                    w.tzid = form->tzid;
                    w.icalZone = form->icalZone;
                    w.qtZone = form->qtZone;
                }
            }
        }
    } else {
        w.kind = Ics::WallTime::Kind::floating;
    }
    return item.toDate(w);
}

// Removes the RDATE and EXDATE entries of `master` whose instant matches.
void removeExtraDates(const Ics::Item& item, icalcomponent* master, const std::function<bool(Date)>& matches)
{
    for (icalproperty_kind kind : {ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY}) {
        // Matches are gathered first and removed after the loop, since removing a property while
        // stepping over its siblings would upset libical's cursor.
        QList<icalproperty*> drop;
        for (icalproperty* p = icalcomponent_get_first_property(master, kind); p;
             p = icalcomponent_get_next_property(master, kind)) {
            icaltimetype t = kind == ICAL_RDATE_PROPERTY ? icalproperty_get_rdate(p).time : icalproperty_get_exdate(p);
            // An RDATE may hold a period instead of a time. Its time field is then null, and the
            // start of the period is the instant to compare.
            if (kind == ICAL_RDATE_PROPERTY && icaltime_is_null_time(t))
                t = icalproperty_get_rdate(p).period.start;
            if (matches(instantOf(item, p, t)))
                drop << p;
        }
        for (icalproperty* p : drop) {
            icalcomponent_remove_property(master, p);
            icalproperty_free(p);
        }
    }
}

// Parsing may give a calendar itself or a component wrapped around it. The result belongs to the
// root, and it is null when the tree holds no calendar, which callers must check.
icalcomponent* calendarOf(icalcomponent* root)
{
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT)
        return root;
    return icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT);
}

// Returns the master and the overrides of one event, in file order, including older copies.
// Components without a UID are left out. The pointers belong to the calendar and go stale when one
// of the components is freed.
QList<icalcomponent*> eventsOf(icalcomponent* calendar, const QByteArray& uid)
{
    QList<icalcomponent*> result;
    for (icalcomponent* c = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); c;
         c = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
        const char* u = icalcomponent_get_uid(c);
        if (u && uid == u)
            result << c;
    }
    return result;
}

// Of several copies, the one that counts (as the reader chose it).
icalcomponent* latestOf(const QList<icalcomponent*>& copies)
{
    icalcomponent* latest = nullptr;
    // The comparison is strict, so of copies with equal rank the first in the file stays chosen.
    for (icalcomponent* c : copies)
        if (!latest || rankOf(c) > rankOf(latest))
            latest = c;
    return latest;
}

// A component without RECURRENCE-ID describes the series or the single event itself. The result is
// null when the file holds overrides alone.
icalcomponent* masterOf(const QList<icalcomponent*>& events)
{
    QList<icalcomponent*> masters;
    for (icalcomponent* c : events)
        if (!icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY))
            masters << c;
    return latestOf(masters);
}

// The start within the series that an override replaces, read as the reader
// reads it (by its date in an all-day series).
std::optional<Date> recurrenceIdOf(const Ics::Item& item, icalcomponent* component)
{
    icalproperty* p = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
    if (!p)
        return std::nullopt;
    icaltimetype t = icalproperty_get_recurrenceid(p);
    // In an all-day series an override may still name its occurrence with a time. Dropping the
    // time makes 20240501T090000 mean 20240501, which is the start the series has on that day;
    // otherwise the override would never be found.
    if (item.master() && item.master()->start.isDate() && !t.is_date) {
        t.is_date = 1;
        t.hour = t.minute = t.second = 0;
    }
    return instantOf(item, p, t);
}

// The override of `occurrenceDate` that counts, if the file has one.
icalcomponent* overrideOf(const Ics::Item& item, const QList<icalcomponent*>& events, icalcomponent* master,
                          Date occurrenceDate)
{
    QList<icalcomponent*> copies;
    // A component without RECURRENCE-ID gives no value here, which equals no date, so it is passed
    // over even when `master` is null.
    for (icalcomponent* c : events)
        if (c != master && recurrenceIdOf(item, c) == occurrenceDate)
            copies << c;
    return latestOf(copies);
}

// Raises the component's rank, so that the copy just written supersedes older copies of the event
// elsewhere. applyFields() and truncateSeries() end with it; code that edits a component in
// another way has to call it itself.
void touch(icalcomponent* component)
{
    // The number is read before removeAll() frees the property. A missing SEQUENCE counts as 0, so
    // the first change writes 1.
    icalproperty* sequence = icalcomponent_get_first_property(component, ICAL_SEQUENCE_PROPERTY);
    const int next = sequence ? icalproperty_get_sequence(sequence) + 1 : 1;
    removeAll(component, ICAL_SEQUENCE_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_sequence(next));
    removeAll(component, ICAL_DTSTAMP_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(nowUtc()));
    removeAll(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_lastmodified(nowUtc()));
}

// Title, notes, location, URL, start and end of the event into a VEVENT. The
// times keep the component's form (zone, UTC, floating) unless the all-day
// flag changes.
void applyFields(icalcomponent* component, const SystemEvent& event, const Ics::WallTime& form, const QTimeZone& localZone)
{
    // Properties not named in this function, such as attendees, alarms or the recurrence rule,
    // stay as the file has them.
    setText(component, ICAL_SUMMARY_PROPERTY, event.title);
    setText(component, ICAL_DESCRIPTION_PROPERTY, event.notes);
    setText(component, ICAL_LOCATION_PROPERTY, event.locationTitle);
    removeAll(component, ICAL_URL_PROPERTY);
    if (event.url && !event.url->isEmpty()) {
        const QByteArray url = event.url->toString().toUtf8();
        icalcomponent_add_property(component, icalproperty_new_url(url.constData()));
    }
    // A date carries no zone, so an all-day event that becomes timed is written in UTC. The other
    // way round needs no care here, as timeProperty() ignores the form for all-day values.
    Ics::WallTime timeForm = form;
    if (form.isDate() && !event.isAllDay)
        timeForm.kind = Ics::WallTime::Kind::utc;
    setTime(component, ICAL_DTSTART_PROPERTY, event.startDate, timeForm, event.isAllDay, localZone);
    // A VEVENT may have DTEND or DURATION but not both. DTEND is written below, so a DURATION from
    // the file has to go.
    removeAll(component, ICAL_DURATION_PROPERTY);
    Date end = event.endDate;
    // The end date of an all-day event is exclusive, so one day from 1 May ends on 2 May. An end
    // at or before the start is moved a day on to keep the event at least that long.
    if (event.isAllDay && end <= event.startDate)
        end = event.startDate.addingTimeInterval(86400);
    // A timed event may have no length but must not end before it starts.
    if (end < event.startDate)
        end = event.startDate;
    setTime(component, ICAL_DTEND_PROPERTY, end, timeForm, event.isAllDay, localZone);
    touch(component);
}

// Ends the series before `split`: UNTIL in place of COUNT, and the dates,
// exceptions and overrides from `split` on removed.
void truncateSeries(icalcomponent* calendar, icalcomponent* master, const QList<icalcomponent*>& events,
                    const Ics::Item& item, Date split)
{
    const Ics::WallTime& form = item.master()->start;
    for (icalproperty* p = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        // A rule may carry COUNT or UNTIL but not both, and zero means no COUNT. The date set
        // below then ends the series alone, whatever ended it before.
        rule.count = 0;
        if (form.isDate()) {
            // UNTIL includes the day it names, so the last day allowed is the one before the
            // split. A split at 10 May writes UNTIL 9 May.
            const QDate day = split.toQDateTime(item.localZone()).date().addDays(-1);
            rule.until = icaltime_null_date();
            rule.until.year = day.year();
            rule.until.month = day.month();
            rule.until.day = day.day();
        } else {
            // For timed series the limit is one second before the split. An occurrence at 10:00:00
            // is cut off by an UNTIL of 09:59:59, while the one before it stays.
            const Date last = split.addingTimeInterval(-1);
            const qint64 unix = qint64(last.timeIntervalSinceReferenceDate() + Date::unixEpochOffset);
            // UNTIL has to match the kind of the start: local fields without a zone for a floating
            // series, UTC for one in UTC or in a named zone.
            if (form.kind == Ics::WallTime::Kind::floating) {
                const QDateTime local = QDateTime::fromSecsSinceEpoch(unix, item.localZone());
                rule.until = icaltime_null_time();
                rule.until.year = local.date().year();
                rule.until.month = local.date().month();
                rule.until.day = local.date().day();
                rule.until.hour = local.time().hour();
                rule.until.minute = local.time().minute();
                rule.until.second = local.time().second();
            } else {
                rule.until = icaltime_from_timet_with_zone(time_t(unix), 0, icaltimezone_get_utc_timezone());
            }
        }
        icalproperty_set_rrule(p, rule);
    }
    // The rule's end does not reach RDATE entries, so those from the split on are removed one by
    // one. EXDATE entries from there on have nothing left to exclude.
    removeExtraDates(item, master, [&](Date instant) { return instant >= split; });
    for (icalcomponent* c : events) {
        if (c == master)
            continue;
        const auto id = recurrenceIdOf(item, c);
        if (id && *id >= split) {
            // Removing a component only detaches it, so it must be freed as well. `events` still
            // holds the pointer afterwards; callers must not read the list again once this
            // function has run.
            icalcomponent_remove_component(calendar, c);
            icalcomponent_free(c);
        }
    }
    touch(master);
}

QByteArray serialize(icalcomponent* root)
{
    return Ics::serialize(root);
}

// Whether the fields a save writes would change what the store holds.
bool changesAnything(const SystemEvent& saved, const SystemEvent& held)
{
    // Unset and empty compare as equal because both are written as no property. Without this,
    // saving an event whose notes are empty instead of unset would rewrite the file and raise its
    // SEQUENCE.
    auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    auto url = [](const std::optional<QUrl>& value) { return value ? value->toString() : QString(); };
    return saved.title != held.title || text(saved.notes) != text(held.notes)
        || text(saved.locationTitle) != text(held.locationTitle) || url(saved.url) != url(held.url)
        || saved.isAllDay != held.isAllDay || saved.startDate != held.startDate || saved.endDate != held.endDate
        || (saved.calendar && held.calendar && saved.calendar->calendarIdentifier != held.calendar->calendarIdentifier);
}

// VERSION and PRODID are the two properties every iCalendar object must have. The caller owns the
// result.
icalcomponent* newCalendar()
{
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid("-//Velbin//Velbin//EN"));
    return calendar;
}

QString newUid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The VTIMEZONEs of one calendar copied into another, so a split-off series
// keeps the zones its times name.
void copyZones(icalcomponent* from, icalcomponent* to)
{
    // Zones are cloned because a component belongs to one tree, and the old file is still written
    // with its own. They are copied whether or not the new series names them.
    for (icalcomponent* c = icalcomponent_get_first_component(from, ICAL_VTIMEZONE_COMPONENT); c;
         c = icalcomponent_get_next_component(from, ICAL_VTIMEZONE_COMPONENT))
        icalcomponent_add_component(to, icalcomponent_new_clone(c));
}

// Moves the EXDATE or RECURRENCE-ID values of a component by `delta` seconds when its series
// moves. These values match occurrences by their exact start: if a 10:00 series moves to 11:30
// (delta 5400), an exception left at 10:00 would no longer match and the excluded occurrence would
// return. Kinds other than EXDATE are read as RECURRENCE-ID.
void shiftTimes(icalcomponent* component, icalproperty_kind kind, const Ics::Item& item, double delta)
{
    if (delta == 0)
        return;
    const Ics::WallTime& form = item.master()->start;
    QList<icalproperty*> old;
    // Gathered first, because the loop below adds properties of the same kind, and stepping over
    // them directly could meet the moved ones again.
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        old << p;
    for (icalproperty* p : old) {
        const icaltimetype t = kind == ICAL_EXDATE_PROPERTY ? icalproperty_get_exdate(p) : icalproperty_get_recurrenceid(p);
        const Date moved = instantOf(item, p, t).addingTimeInterval(delta);
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
        // Written in the form of the series' start, so that the value has the same zone or date
        // kind as the occurrences it has to match.
        icalcomponent_add_property(component, timeProperty(kind, moved, form, form.isDate(), item.localZone()));
    }
}

} // namespace

VdirCalendarFolder::VdirCalendarFolder(QString root, QTimeZone localZone)
    : m_root(QDir::cleanPath(root)), m_localZone(std::move(localZone))
{
    // libical can be set to abort the process on an error such as malformed input. This switch is
    // global to the process and makes it report the error instead.
    icalerror_set_errors_are_fatal(0);
    // Non-blocking, because drainWatch() reads until nothing is left and would otherwise wait for
    // the next change with the mutex held.
    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch < 0)
        qCInfo(lcCalendarStore) << "No watch on the calendar folder; every file is looked at on each read";
}

VdirCalendarFolder::~VdirCalendarFolder()
{
    // Closing the descriptor also ends the watches made on it.
    if (m_watch >= 0)
        ::close(m_watch);
}

QString VdirCalendarFolder::identifier(const QString& calendarId, const QString& uid)
{
    return calendarId + u'/' + uid;
}

bool VdirCalendarFolder::splitIdentifier(const QString& identifier, QString* calendarId, QString* uid)
{
    // Splits at the first slash, since a calendar's id is a folder name and cannot hold one, while
    // a UID can: "work/a/b" gives "work" and "a/b". An empty part on either side is refused, and
    // the outputs are then left untouched.
    const qsizetype slash = identifier.indexOf(u'/');
    if (slash <= 0 || slash == identifier.size() - 1)
        return false;
    *calendarId = identifier.left(slash);
    *uid = identifier.mid(slash + 1);
    return true;
}

// Counts the existing files that apply() has taken in, also those refused for their size or
// content. It does not sync, so it shows the work done by earlier calls.
qint64 VdirCalendarFolder::parsedFileCount() const
{
    std::lock_guard lock(m_mutex);
    return m_parsed;
}

namespace {

// Plain writes are left out because no file directly in the root is read. Attribute changes are
// needed, as a calendar folder's permissions decide whether it can be written.
constexpr uint32_t rootEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t calendarEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// These are the names readMetadata() looks at. A name read there but not listed here would change
// without being noticed while the watch stands.
bool isMetadataFile(const QString& name)
{
    return name == QLatin1String("displayname") || name == QLatin1String("color") || name == QLatin1String("readonly");
}

bool isEventFile(const QString& name)
{
    // Our own temporary files and other hidden ones are no events.
    return !name.startsWith(u'.') && name.endsWith(QLatin1String(".ics"));
}

} // namespace

void VdirCalendarFolder::drainWatch()
{
    if (m_watch < 0)
        return;
    // Records vary in length: a fixed header followed by `len` bytes of name. The buffer is
    // aligned for the header because the records are read in place.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(m_watch, buffer, sizeof buffer);
        // An empty queue gives an error on a non-blocking descriptor, which is the normal way out
        // of this loop.
        if (n <= 0)
            return;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            // Must come before the tests on the watch number. An overflow record carries -1, which
            // would equal m_rootWatch while the root is not watched and be taken for a change in
            // the root alone.
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: everything is looked at again.
                m_rootDirty = true;
                for (const auto& calendar : std::as_const(m_calendars)) {
                    calendar->rescan = true;
                    calendar->metadataDirty = true;
                }
                continue;
            }
            const QString name = e->len ? QFile::decodeName(e->name) : QString();
            if (e->wd == m_rootWatch) {
                // The root itself was deleted or moved, or its watch ended. With -1 here the next
                // sync() watches the root path anew and lists it.
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))
                    m_rootWatch = -1;
                m_rootDirty = true;
                if (Calendar* calendar = name.isEmpty() ? nullptr : calendarNamed(name))
                    calendar->metadataDirty = true; // its permissions may have changed
                continue;
            }
            const QString calendarName = m_watchedCalendars.value(e->wd);
            Calendar* calendar = calendarName.isEmpty() ? nullptr : calendarNamed(calendarName);
            // The kernel has dropped this watch, because the folder is gone or unwatch() asked for
            // it. The entry is cleared so that the number names no calendar any more, and the
            // calendar's own field only if it still holds this number.
            if (e->mask & IN_IGNORED) {
                m_watchedCalendars.remove(e->wd);
                if (calendar && calendar->watch == e->wd)
                    calendar->watch = -1;
                m_rootDirty = true;
                continue;
            }
            if (!calendar)
                continue;
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                m_rootDirty = true;
                calendar->rescan = true;
            } else if (name.isEmpty() || isMetadataFile(name)) {
                calendar->metadataDirty = true;
            } else if (isEventFile(name)) {
                calendar->dirty.insert(name);
            }
        }
    }
}

void VdirCalendarFolder::watchCalendar(Calendar& calendar)
{
    // Changes made before the watch existed were not reported, so the folder has to be listed once
    // and its metadata read, even when the calendar was known before.
    calendar.rescan = true;
    calendar.metadataDirty = true;
    if (m_watch < 0)
        return;
    const int wd = ::inotify_add_watch(m_watch, QFile::encodeName(calendar.path).constData(), calendarEvents);
    if (wd < 0)
        return; // out of watches: this calendar is looked at file by file
    calendar.watch = wd;
    m_watchedCalendars.insert(wd, calendar.calendar.calendarIdentifier);
}

void VdirCalendarFolder::unwatch(Calendar& calendar)
{
    if (calendar.watch < 0)
        return;
    ::inotify_rm_watch(m_watch, calendar.watch);
    m_watchedCalendars.remove(calendar.watch);
    calendar.watch = -1;
}

// Each change gets a generation of its own, so the log stays sorted by it, and changesLocked()
// relies on that for its binary search.
void VdirCalendarFolder::noteChanged(const Calendar& calendar, const QString& uid)
{
    m_changeLog.emplace_back(++m_generation, identifier(calendar.calendar.calendarIdentifier, uid));
    // The log keeps what a reader a little behind needs; one far behind reads everything.
    if (m_changeLog.size() > 65536)
        noteEverythingChanged();
}

void VdirCalendarFolder::noteEverythingChanged()
{
    // A caller whose generation is older than this one gets a full reading. The log can be emptied
    // because its entries are all older still.
    m_everythingAt = ++m_generation;
    m_changeLog.clear();
}

void VdirCalendarFolder::sync()
{
    drainWatch();
    if (m_watch >= 0 && m_rootWatch < 0) {
        m_rootWatch = ::inotify_add_watch(m_watch, QFile::encodeName(m_root).constData(), rootEvents);
        m_rootDirty = true;
    }
    // Runs at each sync when the root has no watch, and otherwise only after a change in it was
    // reported.
    if (m_rootDirty || m_rootWatch < 0) {
        m_rootDirty = false;
        const QDir root(m_root);
        QStringList names = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        names.removeIf([](const QString& name) { return name.startsWith(u'.'); });
        QMap<QString, std::shared_ptr<Calendar>> next;
        bool changed = false;
        for (auto it = m_calendars.begin(); it != m_calendars.end(); ++it) {
            if (!names.contains(it.key())) {
                // The watch is released before the calendar leaves the map, or its number would
                // stay in m_watchedCalendars.
                unwatch(**it);
                changed = true;
            }
        }
        for (const QString& name : std::as_const(names)) {
            // A folder already known keeps its Calendar object and with it the cached files, so
            // listing the root again does not parse everything again.
            std::shared_ptr<Calendar> calendar = m_calendars.value(name);
            if (!calendar) {
                calendar = std::make_shared<Calendar>();
                calendar->path = m_root + u'/' + name;
                calendar->calendar.calendarIdentifier = name;
                changed = true;
            }
            next.insert(name, calendar);
        }
        m_calendars = next;
        if (changed)
            noteEverythingChanged();
    }
    for (const auto& calendar : std::as_const(m_calendars)) {
        // The watch first, so that nothing written while the folder is read goes unseen.
        if (calendar->watch < 0)
            watchCalendar(*calendar);
        // Without a watch nothing sets metadataDirty when a metadata file changes, so the metadata
        // is read each time.
        if (calendar->metadataDirty || calendar->watch < 0)
            readMetadata(*calendar);
        syncCalendar(*calendar);
    }
}

void VdirCalendarFolder::readMetadata(Calendar& calendar)
{
    calendar.metadataDirty = false;
    // Works on a copy so that the old and new values can be compared below. A read that finds the
    // same values logs nothing and keeps callers on the cheap path of changesLocked().
    SystemCalendar c = calendar.calendar;
    const QString title = readSmallFile(calendar.path + QStringLiteral("/displayname"));
    c.title = title.isEmpty() ? c.calendarIdentifier : title;
    c.color = parseColor(readSmallFile(calendar.path + QStringLiteral("/color")));
    // Two things make a calendar read-only: a file named "readonly", whatever it holds, or a
    // folder this process may not write to.
    c.allowsContentModifications = !QFile::exists(calendar.path + QStringLiteral("/readonly"))
        && ::access(QFile::encodeName(calendar.path).constData(), W_OK) == 0;
    c.sourceKind = SystemCalendarSourceKind::local;
    if (c == calendar.calendar)
        return;
    // Every event of the calendar carries it.
    calendar.calendar = c;
    noteEverythingChanged();
}

void VdirCalendarFolder::syncCalendar(Calendar& calendar)
{
    // Drained again because changes may have arrived since sync() did so, and because writeFile()
    // and removeFile() call this function directly and need their own change to be seen.
    drainWatch();
    // The set is taken and emptied before the files are read. A change reported during the reading
    // lands in the new set and is handled next time instead of being lost.
    const QSet<QString> dirty = std::exchange(calendar.dirty, {});
    if (calendar.watch >= 0 && !calendar.rescan) {
        for (const QString& name : dirty)
            refreshFile(calendar, name, true);
        return;
    }
    calendar.rescan = false;
    const QDir dir(calendar.path);
    const QStringList names = dir.entryList({QStringLiteral("*.ics")}, QDir::Files | QDir::NoDotAndDotDot);
    QSet<QString> present;
    present.reserve(names.size());
    std::vector<Reading> readings;
    for (const QString& name : names) {
        if (!isEventFile(name))
            continue;
        present.insert(name);
        // Files named by the watch are forced, so they are read again even when their stamp is
        // unchanged. The others are skipped if size, time and inode are as before.
        if (std::optional<Reading> reading = look(calendar, name, dirty.contains(name)))
            readings.push_back(std::move(*reading));
    }
    // Many files (a folder read for the first time) are parsed on several
    // threads; what they give is taken in order on this one.
    const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), readings.size() / 64);
    if (threads > 1) {
        // Each index is handed out once, so no two threads touch the same Reading. parse() changes
        // nothing but that Reading, so the workers need no lock among themselves while this thread
        // holds the mutex.
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i; (i = next.fetch_add(1)) < readings.size();)
                parse(calendar, readings[i]);
        };
        std::vector<std::thread> pool;
        // Starts at 1 because this thread does a share of the work too.
        for (size_t t = 1; t < threads; ++t)
            pool.emplace_back(work);
        work();
        for (std::thread& t : pool)
            t.join();
    } else {
        for (Reading& reading : readings)
            parse(calendar, reading);
    }
    for (Reading& reading : readings)
        apply(calendar, std::move(reading));
    // Names are gathered first, since refreshFile() erases from the map being walked here.
    QStringList gone;
    for (auto it = calendar.files.cbegin(); it != calendar.files.cend(); ++it)
        if (!present.contains(it.key()))
            gone << it.key();
    for (const QString& name : gone)
        refreshFile(calendar, name, true);
}

std::optional<VdirCalendarFolder::Reading> VdirCalendarFolder::look(const Calendar& calendar, const QString& name,
                                                                   bool force) const
{
    const QString path = calendar.path + u'/' + name;
    struct stat st {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
    const auto old = calendar.files.constFind(name);
    // A file neither on disk nor in the cache needs no work. apply() relies on this: it erases the
    // cache entry of a vanished file without testing that there is one.
    if (!exists && old == calendar.files.constEnd())
        return std::nullopt;
    const qint64 mtime = exists ? qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    // `force` is for files the watch named. A permission change, for example, can make a file
    // readable without altering any part of this stamp.
    if (exists && !force && old != calendar.files.constEnd() && old->mtimeNs == mtime && old->size == st.st_size
        && old->inode == st.st_ino)
        return std::nullopt;
    Reading reading;
    reading.name = name;
    reading.exists = exists;
    reading.file = CachedFile{mtime, qint64(st.st_size), quint64(st.st_ino), {}, false};
    return reading;
}

void VdirCalendarFolder::parse(const Calendar& calendar, Reading& reading) const
{
    // A file over the limit is not opened. It keeps its stamp and an empty item list, so apply()
    // can report it and later looks skip it until it changes.
    if (!reading.exists || reading.file.size > Ics::maxFileBytes)
        return;
    // Read straight into one buffer of the size the look found: a change is
    // one small file, and the file object's own set-up costs as much as its read.
    const int fd = ::open(QFile::encodeName(calendar.path + u'/' + reading.name).constData(), O_RDONLY | O_CLOEXEC);
    reading.opened = fd >= 0;
    if (!reading.opened)
        return;
    QByteArray bytes;
    qsizetype used = 0;
    // The spare byte lets the end of the file be seen without growing the buffer. A file of 1000
    // bytes gets 1001: the first read can fill 1000, and the next still has room and returns 0.
    bytes.resize(qsizetype(std::min<qint64>(reading.file.size, Ics::maxFileBytes)) + 1);
    for (;;) {
        if (used == bytes.size()) {
            if (used > Ics::maxFileBytes)
                break; // grown past the limit since the look: the parse refuses it
            bytes.resize(std::min<qsizetype>(used * 2, Ics::maxFileBytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, size_t(bytes.size() - used));
        // A signal interrupted the read before any data came, so it is tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += n;
    }
    ::close(fd);
    bytes.truncate(used);
    reading.file.items = Ics::Item::parseAll(bytes, m_localZone, &reading.why);
    // More than one event, or one without a UID, makes the file read-only for saves and removals
    // and changes the keys assignUid() gives its events.
    reading.file.shared = reading.file.items.size() > 1
        || std::any_of(reading.file.items.cbegin(), reading.file.items.cend(), [](const auto& i) { return !i->hasUid(); });
}

bool VdirCalendarFolder::refreshFile(Calendar& calendar, const QString& name, bool force)
{
    std::optional<Reading> reading = look(calendar, name, force);
    if (!reading)
        return false;
    parse(calendar, *reading);
    apply(calendar, std::move(*reading));
    return true;
}

namespace {

// The UIDs by which copies of the file's events are found (an event without
// a UID has its file and place).
QStringList uidsOf(const QString& fileName, const QList<std::shared_ptr<Ics::Item>>& items)
{
    // An event without a UID gets one made from its file, so equal places in two files are not
    // taken for copies of one event. The first event of "party.ics", whose own uid is "#1",
    // becomes "party.ics##1".
    QStringList uids;
    for (const auto& item : items)
        uids << (item->hasUid() ? item->uid() : fileName + u'#' + item->uid());
    return uids;
}

QString itemUid(const QString& uid, const QString& fileName)
{
    // An event without a UID: its key is the file's name, '#' and its place.
    return uid.startsWith(fileName + u'#') ? uid.mid(fileName.size() + 1) : uid;
}

} // namespace

void VdirCalendarFolder::apply(Calendar& calendar, Reading reading)
{
    const QString& name = reading.name;
    const QString path = calendar.path + u'/' + name;
    auto old = calendar.files.find(name);
    // Taken before the cache entry is erased or replaced below, as it is the record of which UIDs
    // this file held until now.
    const QStringList oldUids = old != calendar.files.end() ? uidsOf(name, old->items) : QStringList();
    const bool exists = reading.exists;
    if (!exists) {
        calendar.files.erase(old);
    } else {
        ++m_parsed;
        if (reading.file.size > Ics::maxFileBytes)
            qCWarning(lcCalendarStore).noquote() << "Skipping" << path << ": it is larger than" << Ics::maxFileBytes << "bytes";
        else if (reading.opened && reading.file.items.isEmpty())
            qCWarning(lcCalendarStore).noquote() << "Skipping" << path << ":" << reading.why;
        else if (!reading.why.isEmpty())
            qCWarning(lcCalendarStore).noquote() << "Reading" << path << "in part:" << reading.why;
        calendar.files.insert(name, reading.file);
    }
    for (const QString& uid : oldUids)
        calendar.namesByUid[uid].removeOne(name);
    const QStringList uids = exists ? uidsOf(name, calendar.files[name].items) : QStringList();
    for (const QString& uid : uids) {
        // Kept sorted by file name, so that assignUid() meets the copies in a fixed order and a
        // tie goes to the same file whatever order the files were read in.
        QStringList& names = calendar.namesByUid[uid];
        names.insert(std::lower_bound(names.begin(), names.end(), name), name);
    }
    // Old and new UIDs are both settled again. A UID that left the file may now be served by
    // another copy or by none, and one that stayed may have new content or a new rank.
    QSet<QString> affected(oldUids.cbegin(), oldUids.cend());
    affected.unite(QSet<QString>(uids.cbegin(), uids.cend()));
    for (const QString& uid : std::as_const(affected))
        assignUid(calendar, uid);
}

void VdirCalendarFolder::assignUid(Calendar& calendar, const QString& uid)
{
    // The copy that counts: the highest SEQUENCE, then the latest DTSTAMP,
    // then the first file by name.
    QString chosen;
    const Ics::Component* best = nullptr;
    auto names = calendar.namesByUid.find(uid);
    if (names != calendar.namesByUid.end()) {
        for (const QString& name : std::as_const(*names)) {
            const Ics::Item* item = calendar.files.value(name).item(itemUid(uid, name));
            const Ics::Component* lead = item ? item->lead() : nullptr;
            // Only a copy that truly supersedes replaces the best so far, so of equal copies the
            // first by name is kept. A copy whose item has no lead component is passed over.
            if (lead && (!best || Ics::supersedes(*lead, *best))) {
                best = lead;
                chosen = name;
            }
        }
        for (const QString& name : std::as_const(*names))
            if (name != chosen)
                qCWarning(lcCalendarStore).noquote() << "Skipping" << uid << "in" << calendar.path + u'/' + name
                                                     << ": another file holds the same UID";
        if (names->isEmpty())
            calendar.namesByUid.erase(names);
    }
    const QString oldKey = calendar.keyByUid.value(uid);
    QString key;
    if (chosen.isEmpty()) {
        calendar.byUid.remove(uid);
        calendar.keyByUid.remove(uid);
    } else {
        const QString inFile = itemUid(uid, chosen);
        // Events of a shared file show the file in their key: UID "abc" in "holidays.ics" becomes
        // "holidays.ics#abc", while in a file of its own it stays "abc". isInSharedFile() tells
        // the two apart by this form.
        key = calendar.files.value(chosen).shared ? chosen + u'#' + inFile : inFile;
        calendar.byUid.insert(uid, chosen);
        calendar.keyByUid.insert(uid, key);
        calendar.byKey.insert(key, Entry{chosen, inFile});
    }
    // The key changes when the counting file becomes shared or stops being so, and it ends when
    // the last copy goes. The old identifier is logged too, so that a caller following the changes
    // drops the event it knew by that name.
    if (!oldKey.isEmpty() && oldKey != key) {
        calendar.byKey.remove(oldKey);
        noteChanged(calendar, oldKey);
    }
    // Logged even when the key is the same as before, since the content behind it may have
    // changed.
    if (!key.isEmpty())
        noteChanged(calendar, key);
}

bool VdirCalendarFolder::isInSharedFile(const QString& identifier)
{
    QString calendarId, key;
    // Judges by the text of the identifier alone, without looking at the store, so it needs
    // neither the lock nor a sync.
    return splitIdentifier(identifier, &calendarId, &key) && key.contains(QLatin1String(".ics#"));
}

// The Calendar belongs to m_calendars. The pointer lasts until a sync finds the folder gone.
VdirCalendarFolder::Calendar* VdirCalendarFolder::calendarNamed(const QString& id)
{
    auto it = m_calendars.find(id);
    return it == m_calendars.end() ? nullptr : it->get();
}

QList<SystemCalendar> VdirCalendarFolder::calendars()
{
    std::lock_guard lock(m_mutex);
    sync();
    QList<SystemCalendar> result;
    for (const auto& calendar : std::as_const(m_calendars))
        result << calendar->calendar;
    return result;
}

std::optional<SystemCalendar> VdirCalendarFolder::defaultCalendarForNewEvents()
{
    // Takes no lock here, because calendars() does. The calendars come in the order of their
    // folder names, so the first writable folder by name is the default.
    for (const SystemCalendar& calendar : calendars())
        if (calendar.allowsContentModifications)
            return calendar;
    return std::nullopt;
}

SystemStoreResult VdirCalendarFolder::createCalendar(const QString& id, const QString& title, const QString& colorHex)
{
    std::lock_guard lock(m_mutex);
    // A slash would reach outside the root or into a deeper folder, and sync() passes over names
    // that start with a dot, so such a calendar would never show.
    if (id.isEmpty() || id.startsWith(u'.') || id.contains(u'/'))
        return SystemStoreResult::failure(QStringLiteral("not a calendar folder name: %1").arg(id));
    const QString path = m_root + u'/' + id;
    if (QFileInfo::exists(path))
        return SystemStoreResult::failure(QStringLiteral("%1 exists").arg(path));
    if (!QDir().mkpath(path))
        return SystemStoreResult::failure(QStringLiteral("cannot make %1").arg(path));
    // The metadata files hold the bare value, without a line end.
    for (const auto& [name, value] : {std::pair{QStringLiteral("displayname"), title},
                                      std::pair{QStringLiteral("color"), colorHex}}) {
        const AtomicFile::Result written = AtomicFile::write(path + u'/' + name, value.toUtf8());
        if (!written)
            return SystemStoreResult::failure(written.error);
    }
    // Brings the new folder into the cache before the lock is released, so the next call already
    // finds the calendar.
    sync();
    return {};
}

const Ics::Item* VdirCalendarFolder::itemOf(const Calendar& calendar, const QString& key)
{
    const auto entry = calendar.byKey.constFind(key);
    if (entry == calendar.byKey.constEnd())
        return nullptr;
    const auto file = calendar.files.constFind(entry->fileName);
    return file == calendar.files.constEnd() ? nullptr : file->item(entry->uid);
}

SystemEvent VdirCalendarFolder::systemEvent(const Calendar& calendar, const QString& key, const Ics::Item& item,
                                            const Ics::Occurrence& occurrence) const
{
    const Ics::Component& c = *occurrence.component;
    SystemEvent event;
    event.eventIdentifier = identifier(calendar.calendar.calendarIdentifier, key);
    event.title = c.summary;
    event.startDate = occurrence.start;
    event.endDate = occurrence.end;
    event.isAllDay = occurrence.isAllDay;
    event.calendar = calendar.calendar;
    event.notes = c.description;
    event.locationTitle = c.location;
    event.url = c.url;
    event.organizer = c.organizer;
    if (!c.attendees.isEmpty())
        event.attendees = c.attendees;
    // The rules come from the master even when the occurrence is an override, since the override
    // itself does not carry the series' rule.
    if (item.master() && !item.master()->rules.isEmpty())
        event.recurrenceRules = item.master()->rules;
    event.hasRecurrenceRules = item.isRecurring();
    event.status = c.status;
    event.occurrenceDate = occurrence.recurrenceId;
    return event;
}

void VdirCalendarFolder::occurrencesOf(const Calendar& calendar, const QString& key, Date start, Date end,
                                       QList<SystemEvent>& result) const
{
    const auto entry = calendar.byKey.constFind(key);
    // A key that no longer exists adds nothing. In a list of changes this is how a deletion shows:
    // its identifier is named but no event comes with it.
    if (entry == calendar.byKey.constEnd())
        return;
    const auto file = calendar.files.constFind(entry->fileName);
    if (file == calendar.files.constEnd())
        return;
    std::shared_ptr<Ics::Item> held; // kept while its occurrences are read
    for (const auto& i : file->items)
        if (i->uid() == entry->uid)
            held = i;
    if (!held)
        return;
    const Ics::Item& item = *held;
    bool truncated = false;
    for (const Ics::Occurrence& occurrence : item.occurrences(start, end, &truncated)) {
        result << systemEvent(calendar, key, item, occurrence);
        // The flag is cleared in this event's own copy of the calendar. The calendar itself stays
        // writable for events in files of their own.
        if (file->shared)
            result.last().calendar->allowsContentModifications = false;
    }
    if (truncated)
        qCWarning(lcCalendarStore).noquote() << "Showing only part of the series in" << calendar.path + u'/' + entry->fileName
                                             << ": it repeats too often or its rule never comes round";
}

QStringList VdirCalendarFolder::shownKeys(const Calendar& calendar)
{
    // By file, then by place in it.
    QList<std::pair<QString, QString>> entries;
    for (auto it = calendar.byKey.cbegin(); it != calendar.byKey.cend(); ++it)
        entries.append({it->fileName, it.key()});
    std::sort(entries.begin(), entries.end());
    QStringList keys;
    for (const auto& entry : std::as_const(entries))
        keys << entry.second;
    return keys;
}

namespace {

void sortByStart(QList<SystemEvent>& events)
{
    // Stable, so events with the same start keep the order in which they were gathered: by
    // calendar, then by file and key.
    std::stable_sort(events.begin(), events.end(),
                     [](const SystemEvent& a, const SystemEvent& b) { return a.startDate < b.startDate; });
}

} // namespace

QList<SystemEvent> VdirCalendarFolder::events(Date start, Date end, quint64* generation)
{
    std::lock_guard lock(m_mutex);
    sync();
    QList<SystemEvent> result;
    for (const auto& calendar : std::as_const(m_calendars))
        for (const QString& key : shownKeys(*calendar))
            occurrencesOf(*calendar, key, start, end, result);
    sortByStart(result);
    // Read under the same lock as the events, so passing it to changesSince() later misses no
    // change and repeats none that this list already holds.
    if (generation)
        *generation = m_generation;
    return result;
}

VdirCalendarFolder::Changes VdirCalendarFolder::changesSince(quint64 since, Date start, Date end)
{
    std::lock_guard lock(m_mutex);
    return changesLocked(since, start, end);
}

std::optional<VdirCalendarFolder::Changes> VdirCalendarFolder::changesSinceIfFew(quint64 since, Date start, Date end)
{
    // Does not wait: when another thread is busy in the store, the caller gets no answer at once
    // and can use changesSince() where waiting does no harm.
    std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return std::nullopt;
    drainWatch();
    // Without a watch every file is looked at; a listing or a calendar's
    // metadata to read again, or a caller too far behind, is more than a few files.
    if (m_rootDirty || m_rootWatch < 0 || since < m_everythingAt || since > m_generation)
        return std::nullopt;
    int files = 0;
    qint64 bytes = 0;
    for (const auto& calendar : std::as_const(m_calendars)) {
        if (calendar->watch < 0 || calendar->rescan || calendar->metadataDirty)
            return std::nullopt;
        for (const QString& name : std::as_const(calendar->dirty)) {
            struct stat st {};
            // A deleted file has no size but still counts as a file to handle.
            if (::stat(QFile::encodeName(calendar->path + u'/' + name).constData(), &st) == 0)
                bytes += qint64(st.st_size);
            if (++files > fewFiles || bytes > fewBytes)
                return std::nullopt;
        }
    }
    return changesLocked(since, start, end);
}

VdirCalendarFolder::Changes VdirCalendarFolder::changesLocked(quint64 since, Date start, Date end)
{
    sync();
    Changes changes;
    changes.generation = m_generation;
    // Besides a caller that is too far behind, this catches a generation higher than any given out
    // here, which can only come from elsewhere. With m_everythingAt at 10 and m_generation at 13,
    // the values 10 to 13 are answered from the log and others with everything.
    if (since < m_everythingAt || since > m_generation) {
        changes.everything = true;
        for (const auto& calendar : std::as_const(m_calendars))
            for (const QString& key : shownKeys(*calendar))
                occurrencesOf(*calendar, key, start, end, changes.events);
        sortByStart(changes.events);
        return changes;
    }
    // Finds the first entry newer than `since`: with entries 11, 12 and 13 and `since` 11, it
    // starts at 12. An event changed several times is collected once, as the identifiers form a
    // set.
    auto first = std::upper_bound(m_changeLog.begin(), m_changeLog.end(), since,
                                  [](quint64 g, const std::pair<quint64, QString>& entry) { return g < entry.first; });
    for (auto it = first; it != m_changeLog.end(); ++it)
        changes.identifiers.insert(it->second);
    for (const QString& id : std::as_const(changes.identifiers)) {
        QString calendarId, uid;
        if (!splitIdentifier(id, &calendarId, &uid))
            continue;
        const Calendar* calendar = calendarNamed(calendarId);
        if (!calendar)
            continue;
        occurrencesOf(*calendar, uid, start, end, changes.events);
    }
    sortByStart(changes.events);
    return changes;
}

// Expects the caller to hold the mutex, which is why save() can use it in the middle of its work.
// With `exact` the occurrence must exist at the given original start; without it the first
// occurrence of the series is returned.
std::optional<SystemEvent> VdirCalendarFolder::find(const QString& id, std::optional<Date> occurrenceDate, bool exact)
{
    QString calendarId, uid;
    if (!splitIdentifier(id, &calendarId, &uid))
        return std::nullopt;
    sync();
    Calendar* calendar = calendarNamed(calendarId);
    const Ics::Item* item = calendar ? itemOf(*calendar, uid) : nullptr;
    if (!item)
        return std::nullopt;
    const auto occurrence = exact ? item->occurrence(occurrenceDate) : item->first();
    if (!occurrence)
        return std::nullopt;
    SystemEvent event = systemEvent(*calendar, uid, *item, *occurrence);
    if (calendar->files.value(calendar->byKey.value(uid).fileName).shared)
        event.calendar->allowsContentModifications = false;
    return event;
}

std::optional<SystemEvent> VdirCalendarFolder::event(const QString& id)
{
    std::lock_guard lock(m_mutex);
    return find(id, std::nullopt, false);
}

std::optional<SystemEvent> VdirCalendarFolder::occurrence(const QString& id, std::optional<Date> occurrenceDate)
{
    std::lock_guard lock(m_mutex);
    return find(id, occurrenceDate, true);
}

SystemStoreResult VdirCalendarFolder::writeFile(Calendar& calendar, const QString& fileName, const QByteArray& bytes)
{
    const AtomicFile::Result written = AtomicFile::write(calendar.path + u'/' + fileName, bytes, 0600);
    if (!written)
        return SystemStoreResult::failure(written.error);
    // Takes the written file into the cache before returning, so that the caller's next lookup and
    // the change log already show it. Only this calendar is looked at.
    syncCalendar(calendar);
    return {};
}

SystemStoreResult VdirCalendarFolder::removeFile(Calendar& calendar, const QString& fileName)
{
    if (!QFile::remove(calendar.path + u'/' + fileName))
        return SystemStoreResult::failure(QStringLiteral("cannot remove %1").arg(calendar.path + u'/' + fileName));
    syncCalendar(calendar);
    return {};
}

SystemStoreResult VdirCalendarFolder::saveNew(SystemEvent& event)
{
    Calendar* calendar = event.calendar ? calendarNamed(event.calendar->calendarIdentifier) : nullptr;
    // An event without a calendar, or with one that is unknown or read-only, goes to the first
    // writable calendar instead. The caller learns which from event.calendar, set at the end.
    if (!calendar || !calendar->calendar.allowsContentModifications) {
        calendar = nullptr;
        for (const auto& c : std::as_const(m_calendars))
            if (c->calendar.allowsContentModifications) {
                calendar = c.get();
                break;
            }
    }
    if (!calendar)
        return SystemStoreResult::failure(QStringLiteral("No calendar for new events"));
    const QString uid = newUid();
    ComponentPtr root(newCalendar());
    icalcomponent* vevent = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    const QByteArray uidBytes = uid.toUtf8();
    icalcomponent_add_property(vevent, icalproperty_new_uid(uidBytes.constData()));
    icalcomponent_add_property(vevent, icalproperty_new_created(nowUtc()));
    // A new event has no earlier form to keep, so its times are written in UTC. All-day events are
    // still written as dates.
    Ics::WallTime utc;
    utc.kind = Ics::WallTime::Kind::utc;
    applyFields(vevent, event, utc, m_localZone);
    // From here on the event belongs to `root` and is freed with it.
    icalcomponent_add_component(root.get(), vevent);
    const QString fileName = Ics::fileNameForUid(uid);
    if (calendar->files.contains(fileName))
        return SystemStoreResult::failure(QStringLiteral("an event file of that name exists"));
    if (auto result = writeFile(*calendar, fileName, serialize(root.get())); !result)
        return result;
    // The UID serves as the key because the new file holds this one event and is not shared.
    event.eventIdentifier = identifier(calendar->calendar.calendarIdentifier, uid);
    event.calendar = calendar->calendar;
    event.occurrenceDate.reset();
    return {};
}

SystemStoreResult VdirCalendarFolder::writableFile(const QString& identifier, const QString& notValid,
                                                   WritableFile& found)
{
    if (!splitIdentifier(identifier, &found.calendarId, &found.uid))
        return SystemStoreResult::failure(notValid);
    found.calendar = calendarNamed(found.calendarId);
    if (!found.calendar || !found.calendar->byKey.contains(found.uid))
        return SystemStoreResult::failure(QStringLiteral("The event is not in the store"));
    if (!found.calendar->calendar.allowsContentModifications)
        return SystemStoreResult::failure(QStringLiteral("The calendar is read-only"));
    // byKey leads to the copy that counts, so an edit never goes to a superseded copy in another
    // file.
    found.fileName = found.calendar->byKey[found.uid].fileName;
    if (found.calendar->files[found.fileName].shared)
        return SystemStoreResult::failure(QStringLiteral("The event's file holds other events; it is read-only"));
    // A file that is not shared holds at most one item, so the first is the event. Sharing the
    // pointer keeps the item alive when a later sync replaces the cache entry.
    found.item = found.calendar->files[found.fileName].items.value(0);
    if (!found.item)
        return SystemStoreResult::failure(QStringLiteral("The event is not in the store"));
    return {};
}

SystemStoreResult VdirCalendarFolder::save(SystemEvent& event, SystemEventSpan span)
{
    std::lock_guard lock(m_mutex);
    sync();
    if (!event.eventIdentifier)
        return saveNew(event);

    WritableFile found;
    if (auto refused = writableFile(*event.eventIdentifier, QStringLiteral("The event identifier is not valid"), found);
        !refused)
        return refused;
    const QString& calendarId = found.calendarId;
    const QString& uid = found.uid;
    Calendar* calendar = found.calendar;
    const QString& fileName = found.fileName;
    const std::shared_ptr<Ics::Item> item = found.item;
    // A save that changes nothing leaves the file as it was.
    if (span == SystemEventSpan::thisEvent || !event.occurrenceDate) {
        // Skipped for a save of this and the following occurrences, because comparing one
        // occurrence says nothing about the later ones, which may have overrides.
        const auto held = find(*event.eventIdentifier, event.occurrenceDate, true);
        if (held && !changesAnything(event, *held))
            return {};
    }
    QFile file(calendar->path + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return SystemStoreResult::failure(QStringLiteral("cannot read %1").arg(file.fileName()));
    // The file is parsed again into libical's tree, because the cached item holds only the fields
    // it reads out. Editing the tree keeps the properties and components the store does not know.
    ComponentPtr root(Ics::parseCalendar(file.readAll()));
    icalcomponent* vcalendar = root ? calendarOf(root.get()) : nullptr;
    if (!vcalendar)
        return SystemStoreResult::failure(QStringLiteral("The event file changed while it was read"));
    const QByteArray uidBytes = uid.toUtf8();
    const QList<icalcomponent*> events = eventsOf(vcalendar, uidBytes);
    icalcomponent* master = masterOf(events);

    if (!item->master()) {
        // Overrides whose series is unusable: each stands alone.
        for (const Ics::Component& o : item->overrides()) {
            // Without an occurrence date the comparison is true for any override, so the first one
            // found in the file is changed.
            if (o.originalStart != event.occurrenceDate.value_or(o.originalStart))
                continue;
            if (icalcomponent* c = overrideOf(*item, events, nullptr, o.originalStart)) {
                applyFields(c, event, o.start, m_localZone);
                return writeFile(*calendar, fileName, serialize(root.get()));
            }
        }
        return SystemStoreResult::failure(QStringLiteral("The event is not in the file"));
    }
    if (!master)
        return SystemStoreResult::failure(QStringLiteral("The event is not in the file"));

    if (!item->isRecurring()) {
        // One event: the file is the event.
        applyFields(master, event, item->master()->start, m_localZone);
        Calendar* destination = calendar;
        if (event.calendar && event.calendar->calendarIdentifier != calendarId) {
            destination = calendarNamed(event.calendar->calendarIdentifier);
            if (!destination || !destination->calendar.allowsContentModifications)
                return SystemStoreResult::failure(QStringLiteral("The calendar is read-only"));
            // Checked before anything is written. Another file with this UID would make two copies
            // compete in the destination, and an equal file name would be overwritten.
            if (destination->namesByUid.contains(uid) || destination->files.contains(fileName))
                return SystemStoreResult::failure(QStringLiteral("The calendar holds an event with this UID"));
        }
        // When the event moves to another calendar, the new file is written before the old one is
        // removed. A failure in between leaves the event in both calendars and not in neither.
        if (auto result = writeFile(*destination, fileName, serialize(root.get())); !result)
            return result;
        if (destination != calendar) {
            if (auto result = removeFile(*calendar, fileName); !result)
                return result;
            event.eventIdentifier = identifier(destination->calendar.calendarIdentifier, uid);
            event.calendar = destination->calendar;
        }
        return {};
    }

    const Ics::Component& m = *item->master();
    const Date masterStart = item->toDate(m.start);
    const Date occurrenceDate = event.occurrenceDate.value_or(masterStart);

    if (span == SystemEventSpan::thisEvent) {
        icalcomponent* override = overrideOf(*item, events, master, occurrenceDate);
        if (!override) {
            // The override starts as a copy of the master, so it keeps the UID that ties it to the
            // series and fields such as attendees. The rule, dates and exceptions must go, or the
            // override would repeat in its own right.
            override = icalcomponent_new_clone(master);
            for (icalproperty_kind kind : {ICAL_RRULE_PROPERTY, ICAL_RDATE_PROPERTY, ICAL_EXDATE_PROPERTY,
                                           ICAL_EXRULE_PROPERTY, ICAL_RECURRENCEID_PROPERTY})
                removeAll(override, kind);
            // Names the original start and not the edited one, since that is what the override
            // replaces. It takes the form of the master's start, so that it matches the occurrence
            // the rule gives.
            icalcomponent_add_property(override, timeProperty(ICAL_RECURRENCEID_PROPERTY, occurrenceDate, m.start,
                                                              m.start.isDate(), m_localZone));
            icalcomponent_add_component(vcalendar, override);
        }
        applyFields(override, event, m.start, m_localZone);
        if (auto result = writeFile(*calendar, fileName, serialize(root.get())); !result)
            return result;
        event.occurrenceDate = occurrenceDate;
        return {};
    }

    // This and the following occurrences.
    const double delta = event.startDate.timeIntervalSinceReferenceDate() - occurrenceDate.timeIntervalSinceReferenceDate();
    if (occurrenceDate <= masterStart) {
        // From the first on: the whole series moves, its exceptions with it.
        applyFields(master, event, m.start, m_localZone);
        // Overrides keep the start and end they were given. Only the original start they refer to
        // follows the series.
        shiftTimes(master, ICAL_EXDATE_PROPERTY, *item, delta);
        for (icalcomponent* c : events)
            if (c != master)
                shiftTimes(c, ICAL_RECURRENCEID_PROPERTY, *item, delta);
        if (auto result = writeFile(*calendar, fileName, serialize(root.get())); !result)
            return result;
        event.occurrenceDate = event.startDate;
        return {};
    }

    // Split: a new series from this occurrence on, the old one ends before it.
    const qint64 before = item->instancesBefore(occurrenceDate);
    const QString newUidText = newUid();
    const QByteArray newUidBytes = newUidText.toUtf8();
    ComponentPtr newRoot(newCalendar());
    copyZones(vcalendar, newRoot.get());
    // Copied before truncateSeries() runs, while the master still has its COUNT and its later
    // dates.
    icalcomponent* newMaster = icalcomponent_new_clone(master);
    removeAll(newMaster, ICAL_UID_PROPERTY);
    icalcomponent_add_property(newMaster, icalproperty_new_uid(newUidBytes.constData()));
    for (icalproperty* p = icalcomponent_get_first_property(newMaster, ICAL_RRULE_PROPERTY); p;
         p = icalcomponent_get_next_property(newMaster, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(p);
        // A count of 0 means the rule has no COUNT. Such a rule is endless or ends by UNTIL, and
        // the new series keeps it as it is.
        if (rule.count > 0) {
            rule.count = std::max<qint64>(1, rule.count - before);
            icalproperty_set_rrule(p, rule);
        }
    }
    // Dates and exceptions before the split stay with the old series.
    removeExtraDates(*item, newMaster, [&](Date instant) { return instant < occurrenceDate; });
    applyFields(newMaster, event, m.start, m_localZone);
    shiftTimes(newMaster, ICAL_EXDATE_PROPERTY, *item, delta);
    icalcomponent_add_component(newRoot.get(), newMaster);
    for (icalcomponent* c : events) {
        if (c == master)
            continue;
        const auto id = recurrenceIdOf(*item, c);
        // Earlier overrides stay with the old series, and later ones move to the new series under
        // its UID.
        if (!id || *id < occurrenceDate || *id == occurrenceDate)
            continue; // the chosen occurrence takes the new fields
        icalcomponent* moved = icalcomponent_new_clone(c);
        removeAll(moved, ICAL_UID_PROPERTY);
        icalcomponent_add_property(moved, icalproperty_new_uid(newUidBytes.constData()));
        icalcomponent_add_component(newRoot.get(), moved);
        shiftTimes(moved, ICAL_RECURRENCEID_PROPERTY, *item, delta);
    }
    // Comes after the copying above, because it frees the later overrides that `events` points to.
    // The list must not be used below this line.
    truncateSeries(vcalendar, master, events, *item, occurrenceDate);
    const QString newFileName = Ics::fileNameForUid(newUidText);
    // The new series is written first. If this fails, the old file has not been touched and the
    // series is still whole.
    if (auto result = writeFile(*calendar, newFileName, serialize(newRoot.get())); !result)
        return result;
    if (auto result = writeFile(*calendar, fileName, serialize(root.get())); !result)
        return result;
    event.eventIdentifier = identifier(calendarId, newUidText);
    event.occurrenceDate = event.startDate;
    return {};
}

SystemStoreResult VdirCalendarFolder::remove(const SystemEvent& event, SystemEventSpan span)
{
    std::lock_guard lock(m_mutex);
    sync();
    if (!event.eventIdentifier)
        return SystemStoreResult::failure(QStringLiteral("The event is not in the store"));
    WritableFile found;
    if (auto refused = writableFile(*event.eventIdentifier, QStringLiteral("The event is not in the store"), found);
        !refused)
        return refused;
    const QString& uid = found.uid;
    Calendar* calendar = found.calendar;
    const QString& fileName = found.fileName;
    const std::shared_ptr<Ics::Item> item = found.item;
    // writableFile() has refused shared files, so an event that does not repeat is alone in its
    // file and removing the file removes just this event.
    if (!item->isRecurring() || !item->master())
        return removeFile(*calendar, fileName);

    const Date masterStart = item->toDate(item->master()->start);
    const Date occurrenceDate = event.occurrenceDate.value_or(masterStart);
    // Removing from the first occurrence on leaves nothing of the series, so the file goes instead
    // of staying with a rule that ends before it starts.
    if (span == SystemEventSpan::futureEvents && occurrenceDate <= masterStart)
        return removeFile(*calendar, fileName);

    QFile file(calendar->path + u'/' + fileName);
    if (!file.open(QIODevice::ReadOnly))
        return SystemStoreResult::failure(QStringLiteral("cannot read %1").arg(file.fileName()));
    ComponentPtr root(Ics::parseCalendar(file.readAll()));
    icalcomponent* vcalendar = root ? calendarOf(root.get()) : nullptr;
    if (!vcalendar)
        return SystemStoreResult::failure(QStringLiteral("The event file changed while it was read"));
    const QList<icalcomponent*> events = eventsOf(vcalendar, uid.toUtf8());
    icalcomponent* master = masterOf(events);
    if (!master)
        return SystemStoreResult::failure(QStringLiteral("The event is not in the file"));

    if (span == SystemEventSpan::futureEvents) {
        truncateSeries(vcalendar, master, events, *item, occurrenceDate);
    } else {
        // Removes each copy of the override for this occurrence, not only the one that counts, or
        // an older copy would take its place. Walking the gathered list allows freeing on the way.
        for (icalcomponent* c : events) {
            if (c != master && icalcomponent_get_first_property(c, ICAL_RECURRENCEID_PROPERTY)
                && recurrenceIdOf(*item, c) == occurrenceDate) {
                icalcomponent_remove_component(vcalendar, c);
                icalcomponent_free(c);
            }
        }
        const Ics::WallTime& form = item->master()->start;
        // The rule would still give the occurrence, so an EXDATE excludes it. It takes the form of
        // the series' start, by which the exception is matched.
        icalcomponent_add_property(master, timeProperty(ICAL_EXDATE_PROPERTY, occurrenceDate, form, form.isDate(), m_localZone));
        touch(master);
    }
    return writeFile(*calendar, fileName, serialize(root.get()));
}
