#pragma once

#include "Notifications/NotificationRequest.h"

#include <QDateTime>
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
// requests that came due while the program was not running are delivered once
// at the next start. Lives on the thread that makes it (the GUI thread).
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
    QDateTime now() const;
    QTimeZone zone() const;
    void load();
    void saveSoon();
    bool save();
    void arm();

    Options m_options;
    QMap<QString, NotificationRequest> m_pending;
    QTimer m_timer;
    QTimer m_saveTimer;
    QDateTime m_nextWake;
};
