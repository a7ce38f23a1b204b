#pragma once

#include "Platform/Calendar/SystemCalendar.h"
#include "Platform/Calendar/SystemEvent.h"

#include "VelCore/Date.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace Ics {
class Item;
struct Occurrence;
}

// How much of a repeating event a change or a removal covers.
enum class SystemEventSpan { thisEvent = 0, futureEvents = 1 };

struct SystemStoreResult {
    bool ok = true;
    QString error; // for the caller's log line or thrown error
    explicit operator bool() const { return ok; }
    static SystemStoreResult failure(QString why) { return {false, std::move(why)}; }
};

// The calendars of a vdir folder (the layout vdirsyncer and khal share): each
// sub-folder is a calendar (its "displayname" and "color" files name and
// colour it; a "readonly" file or a folder without write permission makes it
// read-only), each .ics file one event with its overrides. A file that holds
// several events (an export, a holiday calendar) shows them all, read-only;
// of copies of one UID (in a file or across files) the latest counts. Parsed files are
// kept by path. A watch on each folder (inotify) names the files written since
// the last read, and only those are looked at and read again, whatever their
// time stamps say; without a watch every file is looked at and read again
// when its modification time, size or inode changed. Every operation is safe
// from any thread (one at a time).
class VdirCalendarFolder {
public:
    VdirCalendarFolder(QString root, QTimeZone localZone);
    ~VdirCalendarFolder();

    const QString& root() const { return m_root; }
    const QTimeZone& localZone() const { return m_localZone; }

    QList<SystemCalendar> calendars();
    // The first writable calendar by folder name; none when there is none.
    std::optional<SystemCalendar> defaultCalendarForNewEvents();
    // Makes a calendar: the sub-folder `id` with its "displayname" and "color"
    // files ("#RRGGBB"), as vdirsyncer writes them. Fails when `id` is taken.
    SystemStoreResult createCalendar(const QString& id, const QString& title, const QString& colorHex);

    // Every occurrence that overlaps [start, end), each on its own, by start.
    // `generation` receives the state of the folder the list shows.
    QList<SystemEvent> events(Date start, Date end, quint64* generation = nullptr);

    // What changed since the folder was at `since` (a generation given by
    // events() or an earlier call): the identifiers of the events written,
    // added or removed since, and the occurrences in [start, end) of those
    // that exist. `everything` when more than single events changed (a
    // calendar came, went, was renamed, recoloured or made read-only, or the
    // generation is unknown): then `events` holds every occurrence in the
    // window, as events() gives them.
    struct Changes {
        bool everything = false;
        quint64 generation = 0;
        QSet<QString> identifiers;
        QList<SystemEvent> events;
    };
    Changes changesSince(quint64 since, Date start, Date end);
    // The same done at once when it is cheap, so that a caller may do it on
    // its own thread instead of waiting for the store's: the folder is not
    // in use, the watch named at most a few small event files and nothing
    // else. None otherwise (nothing has been read then).
    std::optional<Changes> changesSinceIfFew(quint64 since, Date start, Date end);
    static constexpr int fewFiles = 8;
    static constexpr qint64 fewBytes = 256 * 1024; // all of them together
    // The event with the identifier (for a repeating one its first occurrence).
    std::optional<SystemEvent> event(const QString& identifier);
    // The occurrence with the original start `occurrenceDate` (the event
    // itself when it does not repeat).
    std::optional<SystemEvent> occurrence(const QString& identifier, std::optional<Date> occurrenceDate);

    // Writes the event: a new one (no identifier) gets one and lands in its
    // calendar or the default one; for an occurrence of a repeating event the
    // span says whether only it changes (an override) or it and the following
    // ones (the series is split). The event's identifier and occurrence date
    // are updated to what was written.
    SystemStoreResult save(SystemEvent& event, SystemEventSpan span);
    SystemStoreResult remove(const SystemEvent& event, SystemEventSpan span);

    // Files parsed since the folder was made (to see that a change re-reads one file).
    qint64 parsedFileCount() const;

    // "calendar/UID" and back. An event of a file that holds several has
    // "calendar/file.ics#UID", one without a UID "calendar/file.ics##place".
    static QString identifier(const QString& calendarId, const QString& uid);
    static bool splitIdentifier(const QString& identifier, QString* calendarId, QString* uid);
    // Whether the identifier names an event of a file that holds several (read-only).
    static bool isInSharedFile(const QString& identifier);

private:
    struct CachedFile;
    struct Calendar;
    struct Entry;

    void sync();
    void syncCalendar(Calendar& calendar);
    void readMetadata(Calendar& calendar);
    // Takes what the watch reported since the last read.
    void drainWatch();
    void watchCalendar(Calendar& calendar);
    void unwatch(Calendar& calendar);
    // A file to be read again, looked at, parsed (safe on any thread) and taken in.
    struct Reading;
    std::optional<Reading> look(const Calendar& calendar, const QString& name, bool force) const;
    void parse(const Calendar& calendar, Reading& reading) const;
    void apply(Calendar& calendar, Reading reading);
    // The file `name` of `calendar` looked at again; true when its event changed.
    bool refreshFile(Calendar& calendar, const QString& name, bool force);
    void assignUid(Calendar& calendar, const QString& uid);
    void noteChanged(const Calendar& calendar, const QString& uid);
    void noteEverythingChanged();
    Changes changesLocked(quint64 since, Date start, Date end);
    void occurrencesOf(const Calendar& calendar, const QString& key, Date start, Date end,
                       QList<SystemEvent>& result) const;
    static QStringList shownKeys(const Calendar& calendar);
    static const Ics::Item* itemOf(const Calendar& calendar, const QString& key);
    Calendar* calendarNamed(const QString& id);
    SystemEvent systemEvent(const Calendar& calendar, const QString& key, const Ics::Item& item,
                            const Ics::Occurrence& occurrence) const;
    std::optional<SystemEvent> find(const QString& identifier, std::optional<Date> occurrenceDate, bool exact);
    SystemStoreResult writeFile(Calendar& calendar, const QString& fileName, const QByteArray& bytes);
    SystemStoreResult removeFile(Calendar& calendar, const QString& fileName);
    SystemStoreResult saveNew(SystemEvent& event);
    // The one-event file of a writable calendar that `identifier` names, or why it cannot be written.
    struct WritableFile {
        QString calendarId;
        QString uid;
        Calendar* calendar = nullptr;
        QString fileName;
        std::shared_ptr<Ics::Item> item;
    };
    SystemStoreResult writableFile(const QString& identifier, const QString& notValid, WritableFile& found);

    QString m_root;
    QTimeZone m_localZone;
    mutable std::mutex m_mutex;
    QMap<QString, std::shared_ptr<Calendar>> m_calendars;
    qint64 m_parsed = 0;

    int m_watch = -1;         // the inotify descriptor; -1 without one
    int m_rootWatch = -1;
    bool m_rootDirty = true;  // the list of calendars to be read again
    QHash<int, QString> m_watchedCalendars; // watch descriptor -> calendar folder name
    // Generations: one step per change seen; the log names the event of each
    // step, in order. Before `m_everythingAt` the log says nothing.
    quint64 m_generation = 1;
    quint64 m_everythingAt = 1;
    std::vector<std::pair<quint64, QString>> m_changeLog;
};
