/*
 * Keeps one-shot requests in a JSON file shared between processes and delivers them when their
 * time comes. A change is applied at once to the view in m_pending and queued in m_changes; a
 * zero-delay timer then replays the queue on a fresh read of the file under a lock, so that
 * another process's changes survive. arm() sets a single timer for the earliest request, and
 * wake() takes the due ones out of the file before delivering them. The file watcher brings in
 * what other processes write.
 */
#include "Notifications/NotificationScheduler.h"

#include "Platform/Files/AtomicFile.h"
#include "Platform/Files/FileLock.h"
#include "Platform/Log/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <VelCore/JsonDocument.h>

VELBIN_LOG_CATEGORY(lcNotifications, "notifications")

namespace {
constexpr int fileVersion = 1;
}

NotificationScheduler::NotificationScheduler(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options))
{
    m_timer.setSingleShot(true);
    // Qt's default coarse timer may be off by 5 percent, which is three minutes on a wait of one
    // hour.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &NotificationScheduler::wake);
    m_saveTimer.setSingleShot(true);
    // Fires once control is back in the event loop, so a run of changes made in one go ends in one
    // write.
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { save(); });
    // Writers replace the file by renaming a new one over it: the folder is
    // watched too, so the new file is seen and watched again.
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &NotificationScheduler::reload);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &NotificationScheduler::reload);
    // The folder must exist before watch(), since a missing path cannot be watched.
    QDir().mkpath(QFileInfo(m_options.filePath).absolutePath());
    // Watching starts before the first read, so a write that falls between the two is still
    // noticed.
    watch();
    m_pending = read();
    arm();
}

NotificationScheduler::~NotificationScheduler()
{
    // Changes still waiting for the save timer would otherwise be lost with the object.
    flush();
}

void NotificationScheduler::flush()
{
    m_saveTimer.stop();
    if (!m_changes.isEmpty())
        save();
}

QDateTime NotificationScheduler::now() const
{
    return m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
}

QTimeZone NotificationScheduler::zone() const
{
    // The system zone is asked for on each call, so a changed zone takes effect the next time the
    // timer is armed or fires.
    return m_options.timeZone.isValid() ? m_options.timeZone : QTimeZone::systemTimeZone();
}

QString NotificationScheduler::lockPath() const
{
    // The lock has a file of its own because the data file is replaced on writing, and a lock on
    // it would stay with the replaced one.
    return m_options.filePath + QStringLiteral(".lock");
}

// The function runs now on the view and again later on the file's contents, so it must depend only
// on what it captured and not on the state of the view.
void NotificationScheduler::change(const Change& apply)
{
    apply(m_pending);
    m_changes.append(apply);
    saveSoon();
    arm();
}

void NotificationScheduler::add(const NotificationRequest& request)
{
    // Decided once, here: the file is changed in the same way later.
    const bool inFuture = request.trigger.moment(zone()) > now();
    if (!inFuture)
        qCDebug(lcNotifications) << "Request" << request.identifier << "lies in the past and will not fire";
    // The old request goes even when the new one lies in the past: moving a reminder back in time
    // cancels it.
    change([request, inFuture](Requests& requests) {
        requests.remove(request.identifier);
        if (inFuture)
            requests.insert(request.identifier, request);
    });
}

void NotificationScheduler::remove(const QStringList& identifiers)
{
    // Removed from the file even when not seen here: the file may hold what
    // this process has not read yet.
    change([identifiers](Requests& requests) {
        for (const QString& identifier : identifiers)
            requests.remove(identifier);
    });
}

void NotificationScheduler::removeAll()
{
    // Replayed on the file, this also clears requests that another process added and this one has
    // not read.
    change([](Requests& requests) { requests.clear(); });
}

QList<NotificationRequest> NotificationScheduler::pending() const
{
    QList<NotificationRequest> list = m_pending.values();
    const QTimeZone z = zone();
    std::stable_sort(list.begin(), list.end(), [&z](const NotificationRequest& a, const NotificationRequest& b) {
        return a.trigger.moment(z) < b.trigger.moment(z);
    });
    return list;
}

void NotificationScheduler::wake()
{
    const QDateTime current = now();
    const QTimeZone z = zone();
    // A moment equal to now is due, the counterpart of add(), which accepts only moments strictly
    // later than now.
    auto isDue = [&](const NotificationRequest& request) { return request.trigger.moment(z) <= current; };

    // Without a mayDeliver callback this process delivers.
    if (m_options.mayDeliver && !m_options.mayDeliver()) {
        // The other process takes them out of the file and delivers them;
        // only this view forgets them, so the timer does not spin.
        m_pending.removeIf([&](const auto& entry) { return isDue(entry.value()); });
        arm();
        return;
    }

    QList<NotificationRequest> due;
    {
        // Only what the file still holds is delivered: a request the other
        // process took first is gone from it.
        FileLock lock(lockPath());
        Requests requests = read();
        // Changes not yet saved count as well: a request removed just before the wake must not
        // fire, and one just added may.
        for (const Change& c : std::as_const(m_changes))
            c(requests);
        const bool hadChanges = !m_changes.isEmpty();
        m_changes.clear();
        // The write below includes the queued changes, so the pending save has nothing left to do.
        m_saveTimer.stop();
        for (auto it = requests.begin(); it != requests.end();) {
            if (isDue(*it)) {
                due.append(*it);
                it = requests.erase(it);
            } else {
                ++it;
            }
        }
        // Written before delivery: a request is delivered at most once, even
        // when the process stops right after.
        if ((hadChanges || !due.isEmpty()) && !write(requests) && !due.isEmpty())
            qCWarning(lcNotifications) << "Due notifications may be delivered again after a restart";
        m_pending = std::move(requests);
    }
    std::stable_sort(due.begin(), due.end(), [&z](const NotificationRequest& a, const NotificationRequest& b) {
        return a.trigger.moment(z) < b.trigger.moment(z);
    });
    // The lock was released at the end of the block above, so a slow callback does not hold up the
    // other process. The loop runs over a local list, which calls back into add() or remove()
    // cannot disturb.
    for (const NotificationRequest& request : std::as_const(due)) {
        if (m_options.deliver)
            m_options.deliver(request);
    }
    // Also needed when nothing was due, as after a wait cut short by maxWait.
    arm();
}

void NotificationScheduler::arm()
{
    m_timer.stop();
    m_nextWake = {};
    if (m_pending.isEmpty())
        return;
    const QTimeZone z = zone();
    QDateTime next;
    for (const NotificationRequest& request : std::as_const(m_pending)) {
        const QDateTime moment = request.trigger.moment(z);
        if (!next.isValid() || moment < next)
            next = moment;
    }
    // An overdue moment gives 0 and fires at once. A distant one is cut to maxWait, after which
    // wake() finds nothing due and arms again: with a limit of 60 minutes, a request 150 minutes
    // away is reached in waits of 60, 60 and 30. Each round reads the clock and the zone anew.
    const qint64 wait = std::clamp<qint64>(now().msecsTo(next), 0, m_options.maxWait.count());
    // Holds the request's real moment, not the end of a shortened wait.
    m_nextWake = next;
    m_timer.start(static_cast<int>(wait));
}

void NotificationScheduler::watch()
{
    const QString folder = QFileInfo(m_options.filePath).absolutePath();
    if (!m_watcher.directories().contains(folder))
        m_watcher.addPath(folder);
    // Qt stops watching a file once it is removed or replaced, so after a write by rename it is
    // missing from files() and is added again here.
    if (QFileInfo::exists(m_options.filePath) && !m_watcher.files().contains(m_options.filePath))
        m_watcher.addPath(m_options.filePath);
}

void NotificationScheduler::reload()
{
    watch();
    // Changes of our own still to be written: the save reads the file anew.
    if (!m_changes.isEmpty())
        return;
    Requests requests = read();
    // This object's own writes trigger the watcher too; equal contents end the matter without
    // arming the timer again.
    if (requests == m_pending)
        return;
    m_pending = std::move(requests);
    arm();
}

NotificationScheduler::Requests NotificationScheduler::read() const
{
    Requests requests;
    QFile file(m_options.filePath);
    // No file yet is the ordinary first start, so nothing is logged.
    if (!file.exists())
        return requests;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcNotifications) << "Cannot read pending notifications:" << file.errorString();
        return requests;
    }
    QJsonParseError error;
    const QJsonDocument document = Json::parseDocument(file.readAll(), &error);
    const QJsonObject root = document.object();
    // A document that is not an object gives an empty root, which fails the array test as well.
    if (error.error != QJsonParseError::NoError || !root.value(QStringLiteral("requests")).isArray()) {
        qCWarning(lcNotifications) << "Pending notifications file is damaged; starting without pending requests";
        return requests;
    }
    for (const QJsonValue& value : root.value(QStringLiteral("requests")).toArray()) {
        // A damaged entry costs only itself. It is not in the map, so the next write leaves it out
        // of the file; of two entries with one identifier the later wins.
        if (auto request = NotificationRequest::fromJson(value.toObject()))
            requests.insert(request->identifier, *request);
        else
            qCWarning(lcNotifications) << "Skipping a damaged pending notification";
    }
    return requests;
}

void NotificationScheduler::saveSoon()
{
    m_saveTimer.start();
}

bool NotificationScheduler::save()
{
    m_saveTimer.stop();
    // Held from the read to the end of the write, so another process using the same lock cannot
    // change the file in between.
    FileLock lock(lockPath());
    Requests requests = read();
    for (const Change& c : std::as_const(m_changes))
        c(requests);
    m_changes.clear();
    const bool written = write(requests);
    m_pending = std::move(requests);
    // The file may have held an earlier request than the ones known here.
    arm();
    return written;
}

bool NotificationScheduler::write(const Requests& requests)
{
    QList<NotificationRequest> list = requests.values();
    const QTimeZone z = zone();
    std::stable_sort(list.begin(), list.end(), [&z](const NotificationRequest& a, const NotificationRequest& b) {
        return a.trigger.moment(z) < b.trigger.moment(z);
    });
    QJsonArray array;
    for (const NotificationRequest& request : std::as_const(list))
        array.append(request.toJson());
    const QJsonObject root{{QStringLiteral("version"), fileVersion}, {QStringLiteral("requests"), array}};

    // Titles of the user's tasks: readable by the user only.
    const auto written = AtomicFile::write(m_options.filePath, QJsonDocument(root).toJson(QJsonDocument::Compact), 0600);
    if (!written) {
        qCWarning(lcNotifications) << "Cannot save pending notifications:" << written.error;
        return false;
    }
    return true;
}
