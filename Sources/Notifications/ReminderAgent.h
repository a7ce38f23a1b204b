#pragma once

#include "Notifications/FreedesktopNotifications.h"
#include "Notifications/NotificationScheduler.h"

#include <QDBusConnection>
#include <QObject>

// Sends the reminders the program has scheduled while the program is closed:
// it follows the pending-notifications file, shows each request when due with
// a click that opens the program at the task, and owns its name on the session
// bus so that the program leaves delivery to it while it runs.
class ReminderAgent : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "com.velbin.Velbin.Reminders";
    static constexpr const char* programName = "velbin-reminders";

    struct Options {
        QDBusConnection connection = QDBusConnection::sessionBus();
        QString filePath; // empty: "pendingNotifications.json" in the application-support folder
        QString programPath; // empty: the program beside this one, or on the PATH
    };

    // Call after owning serviceName on the connection.
    explicit ReminderAgent(Options options, QObject* parent = nullptr);

    // True when an agent owns its name on the bus.
    static bool isRunning(const QDBusConnection& connection);
    // Starts the agent beside this program (or on the PATH) unless one runs;
    // it outlives this process.
    static void startIfAbsent(const QDBusConnection& connection);
    // A reminder's click: starts `program` (empty: the one beside this one or
    // on the PATH) with the task's link, which a running program takes over.
    static void openTask(const QString& identifier, const QString& program = {});

    NotificationScheduler& scheduler() { return *m_scheduler; }

private:
    void open(const QString& identifier) const;

    Options m_options;
    FreedesktopNotifications* m_desktop;
    NotificationScheduler* m_scheduler;
};
