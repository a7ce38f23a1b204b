/*
 * Ties a scheduler to the desktop's notification service: the constructor gives the scheduler a
 * callback that shows each due request, and a click comes back through actionInvoked and starts
 * the program with the task's link. The static functions need no agent object, so another process
 * can use them to ask over the bus whether an agent runs, to start one, or to open a task. Both
 * kinds of launch look beside the running executable before they search the PATH.
 */
#include "Notifications/ReminderAgent.h"

#include "Notifications/TaskLink.h"
#include "Platform/AppPaths.h"
#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

VELBIN_LOG_CATEGORY(lcReminderAgent, "reminders")

namespace {

// A program installed beside this one, else the one on the PATH.
QString besideOrOnPath(const QString& name)
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Empty when the PATH has no such program either; both callers test for that before they start
    // anything.
    return QStandardPaths::findExecutable(name);
}

} // namespace

ReminderAgent::ReminderAgent(Options options, QObject* parent) : QObject(parent), m_options(std::move(options))
{
    // The options have been moved into m_options, so from here on only the member may be read.
    m_desktop = new FreedesktopNotifications(m_options.connection, this);
    m_desktop->offerDefaultAction();
    connect(m_desktop, &FreedesktopNotifications::actionInvoked, this,
            [this](const QString& identifier, const QString& key) {
                if (key == QLatin1String(FreedesktopNotifications::defaultAction))
                    open(identifier);
            });
    NotificationScheduler::Options schedule;
    schedule.filePath = m_options.filePath.isEmpty()
        ? AppPaths::applicationSupport() + QStringLiteral("/pendingNotifications.json")
        : m_options.filePath;
    // The clock, the zone and mayDeliver keep their defaults: the agent goes by real time in the
    // system's zone and never leaves delivery to another process.
    schedule.deliver = [desktop = m_desktop](const NotificationRequest& request) {
        desktop->show(request.content, request.identifier);
    };
    m_scheduler = new NotificationScheduler(std::move(schedule), this);
}

bool ReminderAgent::isRunning(const QDBusConnection& connection)
{
    if (!connection.isConnected() || !connection.interface())
        return false;
    // A call that fails gives an invalid reply, which counts as no agent running.
    const QDBusReply<bool> reply = connection.interface()->isServiceRegistered(QString::fromLatin1(serviceName));
    return reply.isValid() && reply.value();
}

void ReminderAgent::startIfAbsent(const QDBusConnection& connection)
{
    // Without a bus nothing could be shown, and the agent could not tell the program it runs.
    if (!connection.isConnected() || isRunning(connection))
        return;
    const QString program = besideOrOnPath(QString::fromLatin1(programName));
    if (program.isEmpty()) {
        qCInfo(lcReminderAgent) << "No reminder agent installed: reminders are sent while the program runs";
        return;
    }
    if (!QProcess::startDetached(program, {}))
        qCWarning(lcReminderAgent) << "Cannot start the reminder agent" << program;
}

void ReminderAgent::open(const QString& identifier) const
{
    openTask(identifier, m_options.programPath);
}

void ReminderAgent::openTask(const QString& identifier, const QString& programPath)
{
    const QString program = programPath.isEmpty() ? besideOrOnPath(QStringLiteral("velbin")) : programPath;
    if (program.isEmpty()) {
        qCWarning(lcReminderAgent) << "Cannot find the program to open a reminder's task";
        return;
    }
    // A running program takes the link from this start and shows the task.
    if (!QProcess::startDetached(program, {TaskLink::forTask(identifier).toString(QUrl::FullyEncoded)}))
        qCWarning(lcReminderAgent) << "Cannot start" << program;
}
