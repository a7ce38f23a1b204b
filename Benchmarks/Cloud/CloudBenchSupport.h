#pragma once

// What the cloud benchmarks share: an account and its documents written
// straight into the emulator's store before it starts (in this process, or
// as a program of its own), and a coroutine run to its end on the event loop.

#include "cloud-emulator/CloudEmulator.h"

#include "Platform/Cloud/DocumentValue.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>
#include <stdexcept>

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

// The emulator as a program of its own (velbin-cloud-emulator), so that its
// serving shares no process, heap or event loop with the client measured. Its
// data file is seeded first, the account and its documents written straight
// into it, then the program serves it on a free port.
class EmulatorProcess {
public:
    EmulatorProcess(QString program, QString dataFile, QString owner = QStringLiteral("bench"))
        : m_program(std::move(program)), m_dataFile(std::move(dataFile)), m_owner(std::move(owner))
    {
        CloudEmulator::Options options;
        options.dataFile = m_dataFile;
        m_seeding = std::make_unique<CloudEmulator>(options);
        m_projectId = m_seeding->options().projectId;
        m_seeding->database().query(
            QStringLiteral("INSERT INTO accounts (uid, email, created_at, last_login_at) VALUES (?, ?, 0, 0)"),
            {m_owner, m_owner + QStringLiteral("@example.com")});
        // Signed with the key kept in the data file: the program takes it.
        m_token = m_seeding->signIdToken(m_owner, QJsonObject());
        m_seeding->database().query(QStringLiteral("BEGIN"));
    }
    ~EmulatorProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;

    // A document of the owner, as another device left it; only before start().
    void seed(const QString& collection, const QString& id, const cloud::FieldMap& fields)
    {
        const QString json =
            QString::fromUtf8(QJsonDocument(cloud::fieldsToRest(fields)).toJson(QJsonDocument::Compact));
        m_seeding->database().query(QStringLiteral("INSERT INTO documents VALUES (?, ?, ?, ?, ?, ?, ?)"),
                                    {m_projectId, collection, id, json, m_owner, seededTime, seededTime});
    }

    // Commits what was seeded, closes the file and starts the program on it.
    void start()
    {
        m_seeding->database().query(QStringLiteral("COMMIT"));
        m_seeding.reset();
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(m_program, {QStringLiteral("--data"), m_dataFile, QStringLiteral("--port"), QStringLiteral("0"),
                                    QStringLiteral("--project"), m_projectId});
        const QRegularExpression listening(QStringLiteral("listening on (http://\\S+)"));
        const QRegularExpression admin(QStringLiteral("admin token \\(for /emulator/v1\\): (\\S+)"));
        QByteArray out;
        while (m_baseUrl.isEmpty() || m_adminToken.isEmpty()) {
            if (!m_process.waitForReadyRead(30000))
                throw std::runtime_error("the emulator program did not start");
            out += m_process.readAllStandardOutput();
            const QString text = QString::fromUtf8(out);
            if (const auto m = listening.match(text); m.hasMatch())
                m_baseUrl = m.captured(1);
            if (const auto m = admin.match(text); m.hasMatch() && text.indexOf(u'\n', m.capturedEnd(1)) >= 0)
                m_adminToken = m.captured(1);
        }
    }

    const QString& baseUrl() const { return m_baseUrl; }
    const QString& projectId() const { return m_projectId; }
    const QString& owner() const { return m_owner; }
    const QString& token() const { return m_token; }

    // What the program has spent serving so far (its own account of it, over loopback).
    struct Serving {
        qint64 servingNanos = 0;
        qint64 routesNanos = 0;
        int requests = 0;
        // Documents written (uploads).
        qint64 writes = 0;
    };
    Serving serving() const
    {
        const QUrl url(m_baseUrl);
        QTcpSocket socket;
        socket.connectToHost(url.host(), quint16(url.port()));
        if (!socket.waitForConnected(10000))
            throw std::runtime_error("cannot reach the emulator program");
        socket.write("GET /emulator/v1/serving HTTP/1.1\r\nHost: " + url.authority().toLatin1()
                     + "\r\nAuthorization: Bearer " + m_adminToken.toLatin1() + "\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            reply += socket.readAll();
        reply += socket.readAll();
        const QJsonObject body = QJsonDocument::fromJson(reply.mid(reply.indexOf("\r\n\r\n") + 4)).object();
        if (body.isEmpty())
            throw std::runtime_error("the emulator program gave no serving time");
        return {body.value(QStringLiteral("servingNanos")).toString().toLongLong(),
                body.value(QStringLiteral("routesNanos")).toString().toLongLong(),
                body.value(QStringLiteral("requests")).toInt(),
                body.value(QStringLiteral("writes")).toString().toLongLong()};
    }

private:
    QString m_program;
    QString m_dataFile;
    QString m_owner;
    QString m_projectId;
    QString m_token;
    QString m_baseUrl;
    QString m_adminToken;
    std::unique_ptr<CloudEmulator> m_seeding;
    QProcess m_process;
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
