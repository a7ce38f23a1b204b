#include "Utilities/KeychainHelper.h"

#include "Arch/Dependencies.h"
#include "Platform/Log/Log.h"
#include "VelCore/Models/ApiKey.h"

#include <QCoroFuture>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QElapsedTimer>
#include <QHash>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>
#include <mutex>

VELBIN_LOG_CATEGORY(lcKeychain, "keychain")

namespace {

const QString serviceName = QStringLiteral("com.velbin");

// The outcome of one job, copied out of it on the keychain's thread.
struct JobResult {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QByteArray data;
};

// Set when the user dismissed an unlock prompt: later reads fail at once, with
// no prompt of their own, until the reading of the account is retried.
std::atomic<bool> unlockRefused = false;

JobResult lockedResult()
{
    return JobResult{QKeychain::AccessDenied, QStringLiteral("The keyring is locked."), {}};
}

// Whether the item `name` is held in a locked collection of the secret
// service. Asked on the keychain's thread, after a read found nothing.
bool heldLocked(const QString& name)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(registered);
    const QMap<QString, QString> attributes{{QStringLiteral("user"), name}, {QStringLiteral("server"), serviceName}};
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = bus.call(search, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    // (unlocked, locked): object paths of the items found.
    const QDBusArgument locked = reply.arguments().at(1).value<QDBusArgument>();
    QList<QDBusObjectPath> paths;
    locked >> paths;
    return !paths.isEmpty();
}

// Every secret-service job runs on one thread of its own, in the order asked:
// the first one waits a while on the service (loading its library, opening a
// session over the bus), and none of them holds up the caller's thread. The
// library's job queue lives there too, so it sees one thread only.
class KeychainThread {
public:
    static KeychainThread& shared()
    {
        static KeychainThread* thread = new KeychainThread; // ends with the process
        return *thread;
    }

    // Runs `make`'s job there; the future ends with its result.
    QFuture<JobResult> run(std::function<QKeychain::Job*()> make)
    {
        auto promise = std::make_shared<QPromise<JobResult>>();
        QFuture<JobResult> future = promise->future();
        promise->start();
        std::lock_guard lock(m_mutex);
        if (!m_context)
            startThread();
        QMetaObject::invokeMethod(
            m_context,
            [make = std::move(make), promise] {
                QKeychain::Job* job = make();
                job->setAutoDelete(true);
                job->setInsecureFallback(false);
                QObject::connect(job, &QKeychain::Job::finished, job, [promise](QKeychain::Job* done) {
                    JobResult result{done->error(), done->errorString(), {}};
                    auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done);
                    if (read)
                        result.data = read->binaryData();
                    // A dismissed unlock prompt reads as a missing item: one held
                    // locked is told apart, so nothing is taken as signed out.
                    if (result.error == QKeychain::EntryNotFound && read && heldLocked(read->key())) {
                        result = lockedResult();
                        unlockRefused = true;
                    }
                    promise->addResult(std::move(result));
                    promise->finish();
                });
                job->start();
            },
            Qt::QueuedConnection);
        return future;
    }

    // Reads started ahead of their caller, by item name, with their start.
    struct Ahead {
        QFuture<JobResult> future;
        QElapsedTimer age;
    };
    std::mutex aheadMutex;
    QHash<QString, Ahead> ahead;

private:
    void startThread()
    {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("keychain"));
        m_context = new QObject;
        m_context->moveToThread(m_thread);
        m_thread->start();
        // Stopped with the application; a later job starts a new thread.
        qAddPostRoutine([] { shared().stop(); });
    }

    void stop()
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread)
            return;
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
        m_context = nullptr; // left behind with the jobs it held
    }

    std::mutex m_mutex;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;
};

QFuture<JobResult> startRead(const QString& name)
{
    return KeychainThread::shared().run([name] {
        auto* job = new QKeychain::ReadPasswordJob(serviceName);
        job->setKey(name);
        return job;
    });
}

// A read ahead serves only the start it was made for.
constexpr qint64 readAheadLifeMillis = 5000;

void keepReadAhead(const QString& name, QFuture<JobResult> future)
{
    KeychainThread& thread = KeychainThread::shared();
    QElapsedTimer age;
    age.start();
    std::lock_guard lock(thread.aheadMutex);
    thread.ahead.insert(name, KeychainThread::Ahead{std::move(future), age});
}

// The read started ahead for `name`, if any and recent; the next caller starts its own.
std::optional<QFuture<JobResult>> takeReadAhead(const QString& name)
{
    KeychainThread& thread = KeychainThread::shared();
    std::lock_guard lock(thread.aheadMutex);
    const auto it = thread.ahead.find(name);
    if (it == thread.ahead.end())
        return std::nullopt;
    const KeychainThread::Ahead ahead = *it;
    thread.ahead.erase(it);
    if (ahead.age.hasExpired(readAheadLifeMillis))
        return std::nullopt;
    return ahead.future;
}

QCoro::Task<JobResult> finished(QFuture<JobResult> future)
{
    co_await future;
    if (future.isCanceled() || future.resultCount() == 0)
        co_return JobResult{QKeychain::OtherError, QStringLiteral("the keychain stopped"), {}};
    co_return future.result();
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

KeychainHelper::KeychainError jobError(const JobResult& job)
{
    return KeychainHelper::KeychainError::unknown(static_cast<qint32>(job.error), job.errorString);
}

QCoro::Task<std::optional<QString>> secretRead(QString name)
{
    if (unlockRefused)
        throw jobError(lockedResult());
    QFuture<JobResult> future;
    if (std::optional<QFuture<JobResult>> ahead = takeReadAhead(name))
        future = *ahead;
    else
        future = startRead(name);
    const JobResult job = co_await finished(future);
    if (job.error == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error != QKeychain::NoError)
        throw jobError(job);
    co_return utf8Text(job.data);
}

QFuture<JobResult> startWrite(const QString& name, const QByteArray& data)
{
    return KeychainThread::shared().run([name, data] {
        auto* job = new QKeychain::WritePasswordJob(serviceName);
        job->setKey(name);
        job->setBinaryData(data);
        return job;
    });
}

QFuture<JobResult> startRemove(const QString& name)
{
    return KeychainThread::shared().run([name] {
        auto* job = new QKeychain::DeletePasswordJob(serviceName);
        job->setKey(name);
        return job;
    });
}

// The futures are made outside the coroutines' await expressions: no
// temporary of a call lives across a suspension.
QCoro::Task<void> secretWrite(QString name, QString text)
{
    // A read started before this write would give the old text.
    takeReadAhead(name);
    const QFuture<JobResult> future = startWrite(name, text.toUtf8());
    const JobResult job = co_await finished(future);
    if (job.error != QKeychain::NoError)
        throw jobError(job);
}

QCoro::Task<void> secretRemove(QString name)
{
    takeReadAhead(name);
    const QFuture<JobResult> future = startRemove(name);
    const JobResult job = co_await finished(future);
    if (job.error != QKeychain::NoError && job.error != QKeychain::EntryNotFound)
        throw jobError(job);
}

struct MemoryItems {
    std::mutex mutex;
    QHash<QString, QString> items;
};

QCoro::Task<std::optional<QString>> memoryRead(std::shared_ptr<MemoryItems> store, QString name)
{
    std::lock_guard lock(store->mutex);
    const auto it = store->items.constFind(name);
    if (it == store->items.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> memoryWrite(std::shared_ptr<MemoryItems> store, QString name, QString text)
{
    std::lock_guard lock(store->mutex);
    store->items.insert(name, text);
    co_return;
}

QCoro::Task<void> memoryRemove(std::shared_ptr<MemoryItems> store, QString name)
{
    std::lock_guard lock(store->mutex);
    store->items.remove(name);
    co_return;
}

} // namespace

KeychainStore KeychainStore::secretService()
{
    return KeychainStore{secretRead, secretWrite, secretRemove};
}

void KeychainStore::askToUnlockAgain()
{
    unlockRefused = false;
}

void KeychainStore::readAhead(const QString& name, std::function<QStringList(const QString& text)> then)
{
    // The follow-up reads are kept before this one's result is told.
    keepReadAhead(name, KeychainThread::shared().run([name, then = std::move(then)] {
        auto* job = new QKeychain::ReadPasswordJob(serviceName);
        job->setKey(name);
        if (then) {
            // Connected first, so it runs before the result is handed on.
            QObject::connect(job, &QKeychain::Job::finished, job, [then](QKeychain::Job* done) {
                const auto* read = static_cast<QKeychain::ReadPasswordJob*>(done);
                if (read->error() != QKeychain::NoError)
                    return;
                if (const std::optional<QString> text = utf8Text(read->binaryData()))
                    for (const QString& next : then(*text))
                        keepReadAhead(next, startRead(next));
            });
        }
        return job;
    }));
}

KeychainStore KeychainStore::inMemory()
{
    auto store = std::make_shared<MemoryItems>();
    // The lambdas hand the store to the coroutines as a parameter: captures
    // would not outlive a copy of this value.
    return KeychainStore{
        [store](QString name) { return memoryRead(store, std::move(name)); },
        [store](QString name, QString text) { return memoryWrite(store, std::move(name), std::move(text)); },
        [store](QString name) { return memoryRemove(store, std::move(name)); },
    };
}

// ---- errors ----

KeychainHelper::KeychainError::KeychainError(Kind kind, qint32 status, QString detail)
    : m_kind(kind), m_status(status), m_detail(std::move(detail)), m_what(localizedDescription().toStdString())
{
}

KeychainHelper::KeychainError KeychainHelper::KeychainError::unknown(qint32 status, QString detail)
{
    return KeychainError(Kind::unknown, status, std::move(detail));
}

QString KeychainHelper::KeychainError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::noApiKey: return QStringLiteral("No API key found in the keychain.");
    case Kind::noPassword: return QStringLiteral("No password found in the keychain.");
    case Kind::noRecoveryCode: return QStringLiteral("No recovery code found in the keychain.");
    case Kind::unknown: break;
    }
    if (m_status == QKeychain::AccessDenied && !m_detail.isEmpty())
        return m_detail;
    const QString text = QStringLiteral("Keychain error (status %1)").arg(m_status);
    return m_detail.isEmpty() ? text : text + QStringLiteral(": ") + m_detail;
}

// ---- operations ----

namespace {

// The store is a parameter so that the coroutine frame holds its own copy.
QCoro::Task<QString> readItem(KeychainStore store, QString name, KeychainHelper::KeychainError missingError)
{
    const std::optional<QString> text = co_await store.read(name);
    if (!text)
        throw missingError;
    co_return *text;
}

QCoro::Task<void> writeItem(KeychainStore store, QString text, QString name)
{
    try {
        co_await store.write(name, text);
    } catch (const KeychainHelper::KeychainError& error) {
        // The item name is no secret; the text is never logged.
        qCWarning(lcKeychain).noquote() << "Could not store the keychain item" << name << ":"
                                        << error.localizedDescription();
        throw;
    }
}

QCoro::Task<void> removeItem(KeychainStore store, QString name)
{
    co_await store.remove(name);
}

} // namespace

KeychainHelper::KeychainHelper() : m_store(arch::dependency<KeychainStoreProvider>()) {}

KeychainHelper::KeychainHelper(KeychainStore store) : m_store(std::move(store)) {}

QCoro::Task<QString> KeychainHelper::get(QString name, KeychainError missingError) const
{
    return readItem(m_store, std::move(name), std::move(missingError));
}

QCoro::Task<QString> KeychainHelper::getApiKey(QString name) const
{
    return get(std::move(name), KeychainError::noApiKey());
}

QCoro::Task<QString> KeychainHelper::getPassword(QString name) const
{
    return get(std::move(name), KeychainError::noPassword());
}

QCoro::Task<QString> KeychainHelper::getRecoveryCode(QString userID) const
{
    return get(recoveryCodeItem(userID), KeychainError::noRecoveryCode());
}

QCoro::Task<void> KeychainHelper::save(QString text, QString name) const
{
    return writeItem(m_store, std::move(text), std::move(name));
}

QCoro::Task<void> KeychainHelper::saveApiKey(ApiKey apiKey) const
{
    return save(apiKey.key, apiKey.id);
}

QCoro::Task<void> KeychainHelper::savePassword(QString password, QString name) const
{
    return save(std::move(password), std::move(name));
}

QCoro::Task<void> KeychainHelper::saveRecoveryCode(QString recoveryCode, QString userID) const
{
    return save(std::move(recoveryCode), recoveryCodeItem(userID));
}

QCoro::Task<void> KeychainHelper::deletePassword(QString name) const
{
    return removeItem(m_store, std::move(name));
}

QCoro::Task<void> KeychainHelper::deleteRecoveryCode(QString userID) const
{
    return deletePassword(recoveryCodeItem(userID));
}
