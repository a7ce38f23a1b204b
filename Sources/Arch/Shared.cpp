/*
 * Keeps shared values reachable by key, and reads and writes the JSON files behind them.
 * SharedRegistry holds the boxes, while SnapshotOverlay and SharedCollector set a thread-local
 * pointer for the length of a scope and restore the previous one after it. Writes go from
 * scheduleJsonWrite to one FileWriter, whose thread encodes the value and passes the bytes to the
 * registered FileStorage, so that storage must be set before the first write. flushSharedFiles
 * does the waiting writes on the calling thread instead.
 */
#include "Arch/Shared.h"

#include "Arch/Log.h"
#include "Arch/Testing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <thread>
#include <VelCore/JsonDocument.h>

namespace arch {
namespace {
thread_local SharedSnapshot* t_overlay = nullptr;
thread_local std::vector<std::shared_ptr<SharedBoxBase>>* t_collector = nullptr;

bool onGuiThread()
{
    // Without an application object every thread counts as the GUI thread, so notifyChanged emits
    // directly.
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

std::mutex g_storageMutex;
std::shared_ptr<const SettingsStorage> g_settings;
std::shared_ptr<const FileStorage> g_files;
// Storage replaced by a later registration stays alive: readers hold plain pointers.
std::vector<std::shared_ptr<const void>> g_retired;

// Writes shared files on its own thread, in order per file, the latest value
// of a file replacing one not yet written. A failed write stays pending (unless
// a newer value came) and is retried after a growing pause.
class FileWriter {
public:
    static FileWriter& instance()
    {
        static FileWriter writer;
        return writer;
    }

    // encode is kept and called later, on the thread that writes, so what it captures must stay
    // valid until then and be usable there.
    void schedule(const QString& path, std::function<QJsonValue()> encode)
    {
        {
            std::lock_guard lock(m_mutex);
            // A new value starts afresh, with zero failures and a default notBefore, so it does
            // not inherit the pause of a failed one.
            m_pending[path] = Job{std::move(encode), {}, 0};
            if (!m_worker.joinable())
                m_worker = std::thread([this] { run(); });
        }
        m_wake.notify_all();
    }

    bool flush()
    {
        std::unique_lock lock(m_mutex);
        // While this is above zero run() takes no new job and leaves the pending ones to the
        // flush; a counter lets flushes overlap.
        ++m_flushing;
        // A write in progress may hold an older value of a file that is pending again; waiting for
        // it keeps the newer one last.
        m_idle.wait(lock, [this] { return !m_busy; });
        std::map<QString, Job> jobs;
        jobs.swap(m_pending);
        bool ok = true;
        for (auto& [path, job] : jobs) {
            // The lock is let go during the write so that schedule() does not wait for the disk; a
            // value scheduled now goes into m_pending, not into this round.
            lock.unlock();
            const bool written = write(path, job);
            lock.lock();
            if (!written) {
                ok = false;
                keepForRetry(path, std::move(job));
            }
        }
        --m_flushing;
        lock.unlock();
        m_wake.notify_all();
        return ok;
    }

    ~FileWriter()
    {
        // The flush has to come first: once m_stopping is set, run() leaves its loop without
        // looking at m_pending.
        flush();
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::function<QJsonValue()> encode;
        Clock::time_point notBefore;
        int failures = 0;
    };

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            const auto now = Clock::now();
            auto next = m_pending.end();
            Clock::time_point wakeAt = Clock::time_point::max();
            // During a flush neither a due job nor a wake time is found, so the worker sleeps
            // until it is notified.
            if (!m_flushing) {
                for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                    if (it->second.notBefore <= now) {
                        next = it;
                        break;
                    }
                    wakeAt = std::min(wakeAt, it->second.notBefore);
                }
            }
            if (next == m_pending.end()) {
                if (wakeAt == Clock::time_point::max())
                    m_wake.wait(lock);
                else
                    m_wake.wait_until(lock, wakeAt);
                continue;
            }
            const QString path = next->first;
            // Moved out before unlocking, so a value scheduled during the write makes a new entry
            // and does not alter this one.
            Job job = std::move(next->second);
            m_pending.erase(next);
            m_busy = true;
            lock.unlock();
            const bool written = write(path, job);
            lock.lock();
            m_busy = false;
            // Put back under the same lock that cleared m_busy, so a waiting flush finds the
            // failed job in m_pending.
            if (!written)
                keepForRetry(path, std::move(job));
            m_idle.notify_all();
        }
    }

    // A newer value of the file, if one came meanwhile, replaces the failed one.
    void keepForRetry(const QString& path, Job job)
    {
        if (m_pending.contains(path))
            return;
        ++job.failures;
        // The pause doubles: 500 ms after the first failure, 1000 after the second, 16000 after
        // the sixth, and 30000 from the seventh on, where 250 << 7 = 32000 is cut by the cap.
        // Limiting the shift to 7 keeps it from overflowing.
        job.notBefore = Clock::now() + std::chrono::milliseconds(std::min(30000, 250 << std::min(job.failures, 7)));
        m_pending.emplace(path, std::move(job));
    }

    // Returns false only when the storage reports an error, the one case that is retried. A value
    // of the wrong kind or a missing storage gives true, so the job is dropped with a warning.
    static bool write(const QString& path, const Job& job)
    {
        const QJsonValue value = job.encode();
        QByteArray bytes;
        if (value.isArray())
            bytes = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
        else if (value.isObject())
            bytes = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
        else if (value.isNull() || value.isUndefined())
            bytes = "null";
        else {
            qCWarning(lcArch) << "Only objects, arrays and null are kept in files; not writing" << path;
            return true;
        }
        const FileStorage* storage = fileStorage();
        if (!storage) {
            qCWarning(lcArch) << "No file storage registered; not writing" << path;
            return true;
        }
        const QString error = storage->write(path, bytes);
        if (error.isEmpty())
            return true;
        qCWarning(lcArch).noquote() << "Could not write" << path << ":" << error << "; will retry";
        return false;
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::map<QString, Job> m_pending;
    std::thread m_worker;
    int m_flushing = 0;
    bool m_busy = false;
    bool m_stopping = false;
};

const bool g_registered = [] {
    // Flush before clear, so waiting values are written before the registry lets go of its boxes.
    testing::addResetHook([] {
        flushSharedFiles();
        SharedRegistry::instance().clear();
    });
    return true;
}();
} // namespace

void setSettingsStorage(SettingsStorage storage)
{
    std::lock_guard lock(g_storageMutex);
    if (g_settings)
        g_retired.push_back(g_settings);
    g_settings = std::make_shared<const SettingsStorage>(std::move(storage));
}

void setFileStorage(FileStorage storage)
{
    std::lock_guard lock(g_storageMutex);
    if (g_files)
        g_retired.push_back(g_files);
    g_files = std::make_shared<const FileStorage>(std::move(storage));
}

const SettingsStorage* settingsStorage()
{
    std::lock_guard lock(g_storageMutex);
    return g_settings.get();
}

const FileStorage* fileStorage()
{
    std::lock_guard lock(g_storageMutex);
    return g_files.get();
}

bool flushSharedFiles()
{
    return FileWriter::instance().flush();
}

namespace detail {

SharedCollector::SharedCollector(std::vector<std::shared_ptr<SharedBoxBase>>& into) : m_previous(t_collector)
{
    t_collector = &into;
}

SharedCollector::~SharedCollector()
{
    t_collector = m_previous;
}

void SharedCollector::note(const std::shared_ptr<SharedBoxBase>& box)
{
    // Only the innermost collector of this thread gets the box; with none set the call does
    // nothing.
    if (t_collector && box)
        t_collector->push_back(box);
}

} // namespace detail

SharedSnapshot SharedSnapshot::clone() const
{
    SharedSnapshot copy;
    for (auto it = values.begin(); it != values.end(); ++it)
        copy.values.insert(it.key(), it.value()->clone());
    return copy;
}

QStringList SharedSnapshot::differences(const SharedSnapshot& actual) const
{
    QStringList lines;
    // The union of both key sets, sorted for a stable order of lines. With keys a, b here and b, c
    // in actual, the loop visits a, b, c and compares just b.
    QStringList keys = values.keys();
    for (const auto& key : actual.values.keys())
        if (!values.contains(key))
            keys.append(key);
    keys.sort();
    for (const auto& key : keys) {
        const auto expected = values.value(key);
        const auto found = actual.values.value(key);
        if (!expected || !found) {
            // A key that appeared during the step, absent from the other side.
            continue;
        }
        if (!expected->equals(*found))
            lines << QStringLiteral("shared %1: expected %2, actual %3").arg(key, expected->describe(), found->describe());
    }
    return lines;
}

SnapshotOverlay::SnapshotOverlay(SharedSnapshot& snapshot) : m_previous(t_overlay)
{
    t_overlay = &snapshot;
}

SnapshotOverlay::~SnapshotOverlay()
{
    t_overlay = m_previous;
}

SharedSnapshot* SnapshotOverlay::active()
{
    return t_overlay;
}

void SharedBoxBase::notifyChanged()
{
    if (onGuiThread()) {
        emit m_notifier.changed();
        return;
    }
    // Queued to the notifier's thread, so the signal comes later than the change; Qt drops the
    // call if the notifier is destroyed first.
    QMetaObject::invokeMethod(&m_notifier, [notifier = &m_notifier] { emit notifier->changed(); }, Qt::QueuedConnection);
}

SharedRegistry& SharedRegistry::instance()
{
    (void)g_registered;
    static SharedRegistry* registry = [] {
        // Never deleted, so the registry can still be used while statics are destroyed at exit.
        // The first caller may be on another thread, hence the move to the application's thread.
        auto* r = new SharedRegistry;
        if (auto* app = QCoreApplication::instance())
            r->moveToThread(app->thread());
        return r;
    }();
    return *registry;
}

std::shared_ptr<SharedBoxBase> SharedRegistry::find(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    if (auto box = m_keyed.value(key))
        return box;
    // Unkeyed boxes are held weakly: one whose last owner is gone gives null, the same as an
    // unknown key.
    return m_unkeyed.value(key).lock();
}

void SharedRegistry::insert(const std::shared_ptr<SharedBoxBase>& box)
{
    std::lock_guard lock(m_mutex);
    // The first box for a key stays; a second is ignored without notice, so the caller learns
    // which one counts through find().
    if (!m_keyed.contains(box->key()))
        m_keyed.insert(box->key(), box);
}

QString SharedRegistry::nextUnkeyedName()
{
    std::lock_guard lock(m_mutex);
    return QStringLiteral("unkeyed#%1").arg(++m_nextUnkeyed);
}

void SharedRegistry::insertUnkeyed(const std::shared_ptr<SharedBoxBase>& box)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_unkeyed.begin(); it != m_unkeyed.end();)
        it = it->expired() ? m_unkeyed.erase(it) : std::next(it);
    m_unkeyed.insert(box->key(), box);
}

SharedSnapshot SharedRegistry::snapshot() const
{
    // Strong references are gathered under the lock and the values read after it, so
    // snapshotValue() may use the registry and no box dies meanwhile.
    std::vector<std::shared_ptr<SharedBoxBase>> boxes;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& box : m_keyed)
            boxes.push_back(box);
        for (const auto& weak : m_unkeyed)
            if (auto box = weak.lock())
                boxes.push_back(box);
    }
    SharedSnapshot snapshot;
    for (const auto& box : boxes)
        snapshot.values.insert(box->key(), box->snapshotValue());
    return snapshot;
}

void SharedRegistry::clear()
{
    // Declared outside the locked block so that boxes released here are destroyed after the
    // unlock; a destructor that calls the registry could otherwise deadlock.
    QHash<QString, std::shared_ptr<SharedBoxBase>> keyed;
    {
        std::lock_guard lock(m_mutex);
        keyed.swap(m_keyed);
        m_unkeyed.clear();
    }
}

namespace detail {

FileRead readJsonFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcArch) << "Could not open" << path << file.errorString();
        return {FileRead::Status::unreadable, {}};
    }
    const QByteArray content = file.readAll();
    // QJsonDocument holds only arrays and objects, so a bare null, which write() produces for a
    // null value, is recognised before parsing.
    if (content.trimmed() == "null")
        return {FileRead::Status::read, QJsonValue(QJsonValue::Null)};
    QJsonParseError error;
    const QJsonDocument document = Json::parseDocument(content, &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(lcArch) << "Could not parse" << path << error.errorString();
        return {FileRead::Status::unreadable, {}};
    }
    return {FileRead::Status::read, document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object())};
}

void moveAside(const QString& path, const QString& why)
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss"));
    QString aside = path + QStringLiteral(".corrupt-") + stamp;
    // The stamp counts whole seconds, so a second move in the same second needs a suffix: for
    // stamp S the names are .corrupt-S, .corrupt-S-2, .corrupt-S-3. QFile::rename does not
    // overwrite an existing file.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(path, aside))
        qCWarning(lcArch).noquote() << "Shared file" << path << "could not be read (" << why
                                    << "); kept it as" << aside << "and using the default";
    else
        qCWarning(lcArch).noquote() << "Shared file" << path << "could not be read (" << why
                                    << ") nor moved aside; using the default";
}

void scheduleJsonWrite(const QString& path, std::function<QJsonValue()> encode)
{
    FileWriter::instance().schedule(path, std::move(encode));
}

} // namespace detail
} // namespace arch
