#include "Utilities/KeychainHelper.h"

#include "Arch/Dependencies.h"
#include "Platform/Log/Log.h"
#include "VelCore/Models/ApiKey.h"

#include <QCoroSignal>
#include <QHash>
#include <QStringDecoder>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>
#include <mutex>

VELBIN_LOG_CATEGORY(lcKeychain, "keychain")

namespace {

const QString serviceName = QStringLiteral("com.velbin");

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Starts the job from the event loop, so that its finished signal cannot come
// before we listen for it, and waits for it.
QCoro::Task<void> run(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QTimer::singleShot(0, job, [job] { job->start(); });
    co_await qCoro(job, &QKeychain::Job::finished);
}

std::optional<QString> utf8Text(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

KeychainHelper::KeychainError jobError(const QKeychain::Job& job)
{
    return KeychainHelper::KeychainError::unknown(static_cast<qint32>(job.error()), job.errorString());
}

QCoro::Task<std::optional<QString>> secretRead(QString name)
{
    std::unique_ptr<QKeychain::ReadPasswordJob, DeleteLater> job(new QKeychain::ReadPasswordJob(serviceName));
    job->setKey(name);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw jobError(*job);
    co_return utf8Text(job->binaryData());
}

QCoro::Task<void> secretWrite(QString name, QString text)
{
    std::unique_ptr<QKeychain::WritePasswordJob, DeleteLater> job(new QKeychain::WritePasswordJob(serviceName));
    job->setKey(name);
    job->setBinaryData(text.toUtf8());
    co_await run(job.get());
    if (job->error() != QKeychain::NoError)
        throw jobError(*job);
}

QCoro::Task<void> secretRemove(QString name)
{
    std::unique_ptr<QKeychain::DeletePasswordJob, DeleteLater> job(new QKeychain::DeletePasswordJob(serviceName));
    job->setKey(name);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw jobError(*job);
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
