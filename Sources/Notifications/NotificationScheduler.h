#pragma once

#include "Notifications/NotificationRequest.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimeZone>
#include <QTimer>

#include <chrono>
#include <functional>

// Keeps one-shot notification requests until they are due and hands each due
// request once to `deliver`. The pending requests live in a JSON file, so
// requests that came due while no process was running are delivered once at
// the next start. The file is shared by the program and the reminder agent:
// each change is read, applied and written under a lock, a due request is
// taken out of the file before it is delivered, and a change made by the other
// process is taken in as soon as the file is replaced. Lives on the thread
// that makes it (the GUI thread).
class NotificationScheduler : public QObject {
    Q_OBJECT
public:
    using TimeSource = std::function<QDateTime()>;
    using Deliver = std::function<void(const NotificationRequest&)>;

    struct Options {
        QString filePath;
        Deliver deliver;
        // Now; real time unless a test sets its own.
        TimeSource now;
        // The zone triggers are read in; invalid means the system's zone at the moment of arming.
        QTimeZone timeZone;
        // The longest single wait. The timer runs on the monotonic clock, so a
        // suspend or a wall-clock change is noticed at the latest after this.
        std::chrono::milliseconds maxWait = std::chrono::minutes(1);
        // Whether this process delivers due requests now; empty means always.
        // When it answers false, another process delivers them from the file.
        std::function<bool()> mayDeliver;
    };

    // Loads the pending requests; those already due fire on the next turn of the event loop.
    explicit NotificationScheduler(Options options, QObject* parent = nullptr);
    ~NotificationScheduler() override;

    // Adds or replaces the pending request with this identifier. A request
    // whose moment is not in the future is accepted but never fires.
    void add(const NotificationRequest& request);
    void remove(const QStringList& identifiers);
    void removeAll();

    // Pending requests, soonest first.
    QList<NotificationRequest> pending() const;
    // When the timer fires next; invalid when nothing is pending.
    QDateTime nextWake() const { return m_nextWake; }
    // Delivers what is due and re-arms, e.g. after the system resumed.
    void wake();
    // Writes changes that are still waiting to be saved.
    void flush();

private:
    using Requests = QMap<QString, NotificationRequest>;
    using Change = std::function<void(Requests&)>;

    QDateTime now() const;
    QTimeZone zone() const;
    QString lockPath() const;
    Requests read() const;
    bool write(const Requests& requests);
    // Applies `change` here at once and to the file at the next save.
    void change(const Change& apply);
    void saveSoon();
    bool save();
    void reload();
    void watch();
    void arm();

    Options m_options;
    Requests m_pending;
    // Changes made here that the file does not hold yet, in order.
    QList<Change> m_changes;
    QFileSystemWatcher m_watcher;
    QTimer m_timer;
    QTimer m_saveTimer;
    QDateTime m_nextWake;
};
