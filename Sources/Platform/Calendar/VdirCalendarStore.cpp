/*
 * Turns file system events in a calendar tree into one debounced signal, and sets up the single
 * worker on which folder jobs run. Events arrive through a notifier on a non-blocking inotify
 * descriptor and are drained in one go; those that count restart a timer. When it fires, folders
 * that have appeared are watched first, then the signal goes out. Without inotify the jobs still
 * run, but no change is reported.
 */
#include "Platform/Calendar/VdirCalendarStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/inotify.h>
#include <unistd.h>

VdirCalendarStore::VdirCalendarStore(const QString& root, const QTimeZone& localZone, QObject* parent)
    : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    QDir().mkpath(root);
    m_folder = std::make_shared<VdirCalendarFolder>(root, localZone);
    // One thread makes the jobs run one after another; the negative expiry below keeps that thread
    // alive between them.
    m_pool->setMaxThreadCount(1);
    m_pool->setExpiryTimeout(-1);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        watchFolders();
        emit changed();
    });
    m_watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(m_watch, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &VdirCalendarStore::readWatch);
    }
    watchFolders();
}

VdirCalendarStore::~VdirCalendarStore()
{
    // Jobs hold the folder themselves; wait so none outlives the program's objects.
    m_pool->waitForDone();
    // The notifier must go before the descriptor it listens on is closed.
    m_notifier.reset();
    if (m_watch >= 0)
        ::close(m_watch);
}

QString VdirCalendarStore::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/calendars");
}

void VdirCalendarStore::readWatch()
{
    alignas(inotify_event) char buffer[16384];
    bool any = false;
    // Reads until the non-blocking descriptor has nothing left, which gives -1 and ends the loop.
    for (ssize_t n; (n = ::read(m_watch, buffer, sizeof buffer)) > 0;) {
        for (const char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            // The kernel has dropped this watch, as after the folder is deleted. Forgetting its
            // path lets watchFolders() watch a folder made there again.
            if (e->mask & IN_IGNORED) {
                for (auto it = m_watched.begin(); it != m_watched.end(); ++it)
                    if (*it == e->wd) {
                        m_watched.erase(it);
                        break;
                    }
                continue;
            }
            // Our own temporary files come and go before each write; the rename tells.
            if (e->len && e->name[0] == '.')
                continue;
            any = true;
        }
    }
    // Restarts a running timer, so events 100 ms apart give one signal, 150 ms after the last.
    if (any)
        m_debounce.start();
}

void VdirCalendarStore::watchFolders()
{
    if (m_watch < 0)
        return;
    // The root for calendars coming and going, each calendar for its events,
    // also those rewritten in place.
    constexpr uint32_t rootMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;
    constexpr uint32_t calendarMask = rootMask | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
    QStringList wanted{m_folder->root()};
    const QDir root(m_folder->root());
    for (const QString& name : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!name.startsWith(u'.'))
            wanted << root.filePath(name);
    for (const QString& path : wanted) {
        if (m_watched.contains(path))
            continue;
        const int wd = ::inotify_add_watch(m_watch, QFile::encodeName(path).constData(),
                                           path == m_folder->root() ? rootMask : calendarMask);
        // A path that failed stays out of the map, so the next call tries it again.
        if (wd >= 0)
            m_watched.insert(path, wd);
    }
}
