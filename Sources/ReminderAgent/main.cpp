// The reminder agent: sends the program's scheduled reminders while the
// program is closed. Started at login and by the program; one per session.
#include "App/AppIdentity.h"
#include "Notifications/ReminderAgent.h"
#include "Platform/Log/Log.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

VELBIN_LOG_CATEGORY(lcReminderAgentMain, "reminders")

int main(int argc, char* argv[])
{
    Log::installMessagePattern();
    QCoreApplication app(argc, argv);
    applyAppIdentity();
    // Started at login for every user: one who never ran the program has no
    // reminders, and gets no data folder made by this.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velbin");
    if (!QFileInfo(dataFolder).isDir())
        return 0;

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCWarning(lcReminderAgentMain) << "No session bus: reminders are sent while the program runs";
        return 1;
    }
    // The name tells the program that reminders are sent here; a second agent leaves.
    if (!bus.registerService(QString::fromLatin1(ReminderAgent::serviceName))) {
        qCInfo(lcReminderAgentMain) << "A reminder agent already runs in this session";
        return 0;
    }
    ReminderAgent agent({bus});

    // The session ends with its bus: so does the agent.
    QTimer busCheck;
    QObject::connect(&busCheck, &QTimer::timeout, &app, [&bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    busCheck.start(std::chrono::seconds(2));
    return QCoreApplication::exec();
}
