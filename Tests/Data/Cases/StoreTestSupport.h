/*
 * Builds stores on a file in the test's data folder or in memory, looks into store files from
 * outside, and lets plain test code block on a coroutine. A test opens a database here, runs its
 * tasks through wait, and then checks the file with scalar, text or fileDigest. Those three take a
 * path rather than a store, so they see what has reached the file and not what an open store still
 * holds.
 */
#pragma once

#include "Data/LocalStore/Schema/SDTaskDo.h"
#include "Data/LocalStore/Database/ModelActorDatabase.h"

#include "Arch/Dependencies.h"
#include "Support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace StoreTest {

inline QString storePath(const QString& name = QStringLiteral("velbin.sqlite"))
{
    return TestSupport::testRoot() + QLatin1Char('/') + name;
}

inline std::unique_ptr<ModelActorDatabase> openStore(const QString& path, MigrationPlan plan = SDMigrationPlan::plan())
{
    ModelConfiguration configuration;
    configuration.path = path;
    configuration.plan = std::move(plan);
    return std::make_unique<ModelActorDatabase>(configuration);
}

inline std::unique_ptr<ModelActorDatabase> openMemoryStore()
{
    ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    return std::make_unique<ModelActorDatabase>(configuration);
}

// The remembered place equals the current one. The creation date has a half second, so storage
// that kept whole seconds would fail a comparison.
inline SDSchemaV1::SDTaskDo task(const QString& id, qint64 index = 0, const QString& section = QStringLiteral("inbox"))
{
    SDSchemaV1::SDTaskDo t;
    t.id = id;
    t.title = QStringLiteral("Title of ") + id;
    t.projectID = t.beforeDoneProjectID = QStringLiteral("inbox");
    t.sectionID = t.beforeDoneSectionID = section;
    t.index = index;
    t.creationDate = Date(1000.5);
    return t;
}

// A file that can't be opened gives an empty array, while an existing empty file gives the 32-byte
// digest of no data.
inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Runs a query on the file with a connection of its own.
inline qint64 scalar(const QString& path, const char* query)
{
    sql::Connection connection;
    connection.open(path, false);
    return connection.scalar(query);
}

inline QString text(const QString& path, const char* query)
{
    sql::Connection connection;
    connection.open(path, false);
    auto statement = connection.prepare(query);
    // No row gives a null string.
    return statement.step() ? statement.text(0) : QString();
}

} // namespace StoreTest

namespace StoreTest {

// Waits for a task; unlike QCoro::waitFor it passes the task's exception on.
// The loop runs with no dependency scope, so a read after an await is reported.
template <typename T>
T wait(QCoro::Task<T>&& task)
{
    std::exception_ptr error;
    // An optional of void is not allowed, so a void task uses a bool in its place.
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> result;
    // Everything comes in as a parameter, because a coroutine keeps its parameters in its own
    // frame but not the captures of its lambda. The two references stay valid since this function
    // blocks until the runner ends.
    auto runner = [](QCoro::Task<T> t, std::exception_ptr& e, auto& out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out = true;
            } else {
                out = co_await std::move(t);
            }
        } catch (...) {
            e = std::current_exception();
        }
    };
    auto running = runner(std::move(task), error, result);
    const arch::NoDependencyScope unscoped;
    QCoro::waitFor(std::move(running));
    // This comes before the result is read, as a task that threw left the result empty.
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace StoreTest
