#include "Data/LocalStore/Database/ModelActorDatabase.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Database/TaskReaders.h"
#include "Platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storeops {

void reportSaveFailure(const StoreError& error)
{
    printFailure(QStringLiteral("Error saving model context"), error.localizedDescription());
}

} // namespace storeops

QString ModelConfiguration::defaultStorePath()
{
    return AppPaths::applicationSupport() + QStringLiteral("/velbin.sqlite");
}

namespace {

// The store and its -wal and -shm files are readable by their owner only.
// SQLite gives the journal files the mode of the store file, so a new store is
// made 0600 before SQLite creates anything (before any connection: nothing is
// locked yet that the close could drop).
void createPrivate(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw StoreError(StoreError::Kind::cannotOpen, QStringLiteral("Cannot create the store %1").arg(path));
    ::close(fd);
}

// Files of older versions are narrowed once they are known to be a store of
// ours: a file refused is left as it was.
void narrowToOwner(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray file = name + suffix;
        struct stat info {};
        if (::stat(file.constData(), &info) == 0 && (info.st_mode & 0077) != 0)
            ::chmod(file.constData(), info.st_mode & 0700);
    }
}

// Opens the store and migrates it. Nothing is written before the file has
// been read as a database of a version this program knows.
void openStore(sql::Connection& connection, const ModelConfiguration& configuration)
{
    const MigrationPlan& plan = configuration.plan;
    if (configuration.isStoredInMemoryOnly) {
        connection.open(QStringLiteral(":memory:"), true);
    } else {
        const QFileInfo info(configuration.path);
        const bool exists = info.exists();
        if (!exists && !QDir().mkpath(info.absolutePath()))
            throw StoreError(StoreError::Kind::cannotOpen,
                             QStringLiteral("Cannot create the folder %1").arg(info.absolutePath()));
        if (!exists)
            createPrivate(configuration.path);
        connection.open(configuration.path, !exists);
    }

    const qint64 version = connection.scalar("PRAGMA user_version");
    if (version > plan.currentVersion())
        throw StoreError(StoreError::Kind::newerSchema,
                         QStringLiteral("The store was written by a newer version of Velbin (schema %1, this "
                                        "version reads up to %2).")
                             .arg(version)
                             .arg(plan.currentVersion()));
    if (version == 0 && connection.scalar("SELECT count(*) FROM sqlite_master") > 0)
        throw StoreError(StoreError::Kind::notADatabase,
                         QStringLiteral("The file holds a database that is not a Velbin store."));
    if (!configuration.isStoredInMemoryOnly)
        narrowToOwner(configuration.path);

    if (!configuration.isStoredInMemoryOnly) {
        // WAL keeps committed transactions through a crash of the program.
        connection.exec("PRAGMA journal_mode=WAL");
        connection.exec("PRAGMA synchronous=NORMAL");
        // The file's pages are in the system's cache already; a large page
        // cache of our own would hold a copy of the store once it is read.
        connection.exec("PRAGMA cache_size=-512");
    }
    connection.exec("PRAGMA foreign_keys=ON");

    auto setVersion = [&](int v) {
        const QByteArray text = "PRAGMA user_version=" + QByteArray::number(v);
        connection.exec(text.constData());
    };
    if (version == 0) {
        sql::transaction(connection, [&] {
            plan.createFirst(connection);
            setVersion(plan.firstVersion);
        });
    }
    int current = static_cast<int>(connection.scalar("PRAGMA user_version"));
    for (const MigrationStage& stage : plan.stages) {
        if (stage.fromVersion != current)
            continue;
        sql::transaction(connection, [&] {
            stage.migrate(connection);
            setVersion(stage.toVersion);
        });
        current = stage.toVersion;
    }
    if (current != plan.currentVersion())
        throw StoreError(StoreError::Kind::newerSchema,
                         QStringLiteral("No migration leads from schema %1 to %2.").arg(current).arg(plan.currentVersion()));
    // Earlier versions kept the plain recovery code in the user record; the keychain holds it.
    connection.exec("UPDATE \"SDUserInfo\" SET \"recoveryCode\" = NULL WHERE \"recoveryCode\" IS NOT NULL");
}

void countTaskWrite(void* count, int, const char*, const char* table, sqlite3_int64)
{
    if (std::strcmp(table, SDSchemaV1::SDTaskDo::tableName) == 0)
        ++*static_cast<qint64*>(count);
}

} // namespace

ModelActorDatabase::ModelActorDatabase(ModelConfiguration configuration)
    : m_configuration(std::move(configuration)), m_checkpointer(std::make_unique<WalCheckpointer>()),
      m_readers(std::make_unique<Readers>()),
      m_worker(std::make_unique<DatabaseWorker>())
{
    QFuture<void> opened = m_worker->run<void>([this](sql::Connection& c) {
        try {
            openStore(c, m_configuration);
            sqlite3_update_hook(c.handle(), &countTaskWrite, m_taskWrites.get());
            if (!m_configuration.isStoredInMemoryOnly)
                m_checkpointer->attach(c.handle(), m_configuration.path);
        } catch (...) {
            c.close();
            throw;
        }
    });
    opened.waitForFinished(); // rethrows the failure to open
}

ModelActorDatabase::~ModelActorDatabase() = default;

QCoro::Task<ModelActorDatabase::Version> ModelActorDatabase::version()
{
    return awaited(run<Version>([this](sql::Connection& c) { return versionOn(c); }));
}

ModelActorDatabase::Version ModelActorDatabase::versionOn(sql::Connection& c) const
{
    return Version{*m_taskWrites, c.scalar("PRAGMA data_version")};
}

QString ModelActorDatabase::sqliteCommand() const
{
    if (m_configuration.isStoredInMemoryOnly || m_configuration.path.isEmpty())
        return QStringLiteral("No SQLite database found.");
    // Single quotes keep every character of the path literal for the shell;
    // a single quote itself is closed, escaped and reopened.
    QString quoted = m_configuration.path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QStringLiteral("sqlite3 '") + quoted + QLatin1Char('\'');
}

QCoro::Task<void> ModelActorDatabase::save()
{
    return awaited(perform([](sql::Connection&) {}));
}
