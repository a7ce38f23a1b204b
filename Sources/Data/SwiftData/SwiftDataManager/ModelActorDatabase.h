#pragma once

#include "Data/SwiftData/Schema/StoredModel.h"
#include "Data/SwiftData/SwiftDataManager/DatabaseWorker.h"
#include "Data/SwiftData/SwiftDataManager/ModelConfiguration.h"
#include "Data/SwiftData/SwiftDataManager/StoreOps.h"

#include <QCoroFuture>
#include <QCoroTask>

#include <functional>
#include <optional>

// The one gateway to the local store. A worker thread owns the connection;
// every operation runs there, one at a time and in the order called, so each
// sees what the earlier ones did. Every change is committed by the operation
// that makes it; a failure is printed ("Error saving model context: ...") and
// passed to the caller as a StoreError.
class ModelActorDatabase {
public:
    // Opens (or creates) the store and brings its schema up to date. Throws
    // StoreError when the file cannot be opened, is no database, or was written
    // by a newer schema; the file is then left as it was.
    explicit ModelActorDatabase(ModelConfiguration configuration);
    ~ModelActorDatabase();
    ModelActorDatabase(const ModelActorDatabase&) = delete;
    ModelActorDatabase& operator=(const ModelActorDatabase&) = delete;

    const ModelConfiguration& configuration() const { return m_configuration; }

    // A shell command that opens the store with the sqlite3 tool; never run here.
    QString sqliteCommand() const;

    // Generic operations over any stored model.
    template <typename M>
    QCoro::Task<void> insert(M record)
    {
        return awaited(perform([record = std::move(record)](sql::Connection& c) {
            storeops::write(c, [&] { storeops::insert(c, record); });
        }));
    }

    // Removes the stored record with the record's id and commits at once.
    template <typename M>
    QCoro::Task<void> remove(M record)
    {
        return awaited(perform([id = record.id](sql::Connection& c) {
            storeops::write(c, [&] { storeops::removeById<M>(c, id); });
        }));
    }

    // Removes every record the predicate accepts (all without one), in one commit.
    template <typename M>
    QCoro::Task<void> removeAll(std::optional<Predicate<M>> predicate = std::nullopt)
    {
        return awaited(perform([predicate = std::move(predicate)](sql::Connection& c) {
            storeops::write(c, [&] { storeops::remove<M>(c, predicate); });
        }));
    }

    // Every change is committed as it is made; nothing is left to write.
    QCoro::Task<void> save();

    template <typename M>
    QCoro::Task<QList<M>> fetch(FetchDescriptor<M> descriptor = {})
    {
        return awaited(run<QList<M>>(
            [descriptor = std::move(descriptor)](sql::Connection& c) { return storeops::select<M>(c, descriptor); }));
    }

    // Calls `perform` with the stored record that has the id, writes the result
    // back and commits; false when no record has the id.
    template <typename M>
    QCoro::Task<bool> update(QString id, std::function<void(M&)> perform)
    {
        return awaited(run<bool>([id = std::move(id), perform = std::move(perform)](sql::Connection& c) {
            return storeops::write(c, [&] {
                auto record = storeops::selectById<M>(c, id);
                if (!record)
                    return false;
                perform(*record);
                storeops::updateById(c, id, *record);
                return true;
            });
        }));
    }

    // Runs a job on the actor's thread and gives its result: the way to run
    // several steps as one operation.
    template <typename R, typename F>
    QFuture<R> run(F&& job)
    {
        return m_worker->run<R>(std::forward<F>(job));
    }

    // The task that resolves with the future. The operations build their job
    // outside any coroutine frame and only the future crosses into one.
    template <typename R>
    static QCoro::Task<R> awaited(QFuture<R> future)
    {
        if constexpr (std::is_void_v<R>)
            co_await future;
        else
            co_return co_await future;
    }

private:
    template <typename F>
    QFuture<void> perform(F&& job)
    {
        return m_worker->run<void>(std::forward<F>(job));
    }

    ModelConfiguration m_configuration;
    std::unique_ptr<DatabaseWorker> m_worker;
};
