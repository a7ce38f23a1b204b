#pragma once

// What the cloud benchmarks share: an account and its documents written
// straight into the emulator's store before it starts, and a coroutine run
// to its end on the event loop.

#include "cloud-emulator/CloudEmulator.h"

#include "Platform/Cloud/DocumentValue.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace cloudbench {

// The update time of every seeded document: a later one is an upload.
inline const QString seededTime = QStringLiteral("2026-01-01T00:00:00Z");

// The emulator with one account, its documents written into its store in one
// transaction, then started on a free port.
class SeededEmulator {
public:
    explicit SeededEmulator(QString owner = QStringLiteral("bench")) : m_owner(std::move(owner))
    {
        m_emulator.database().query(
            QStringLiteral("INSERT INTO accounts (uid, email, created_at, last_login_at) VALUES (?, ?, 0, 0)"),
            {m_owner, m_owner + QStringLiteral("@example.com")});
        m_token = m_emulator.signIdToken(m_owner, QJsonObject());
        m_emulator.database().query(QStringLiteral("BEGIN"));
    }
    ~SeededEmulator() { m_emulator.stop(); }
    SeededEmulator(const SeededEmulator&) = delete;
    SeededEmulator& operator=(const SeededEmulator&) = delete;

    // A document of the owner, as another device left it; only before start().
    void seed(const QString& collection, const QString& id, const cloud::FieldMap& fields)
    {
        const QString json =
            QString::fromUtf8(QJsonDocument(cloud::fieldsToRest(fields)).toJson(QJsonDocument::Compact));
        m_emulator.database().query(QStringLiteral("INSERT INTO documents VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                    {m_emulator.options().projectId, collection, id, json, m_owner, seededTime,
                                     seededTime});
    }

    // Commits what was seeded and starts serving.
    void start()
    {
        m_emulator.database().query(QStringLiteral("COMMIT"));
        m_emulator.start(0);
    }

    CloudEmulator& emulator() { return m_emulator; }
    const QString& owner() const { return m_owner; }
    const QString& token() const { return m_token; }

private:
    CloudEmulator m_emulator;
    QString m_owner;
    QString m_token;
};

// Waits for the next events and handles them. Blocking, as the app's event
// loop does: the form with a time limit spins and takes the processor from
// the threads it waits for.
inline void handleEvents()
{
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the task to its end on this thread's event loop.
template <typename T>
T run(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        result = co_await task;
        done = true;
    };
    auto running = body();
    while (!done)
        handleEvents();
    return std::move(*result);
}

inline void run(QCoro::Task<> task)
{
    auto wrapped = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    run(wrapped(std::move(task)));
}

// Runs the event loop until `done` holds.
template <typename Condition>
void runUntil(Condition done)
{
    while (!done())
        handleEvents();
}

} // namespace cloudbench
