#pragma once

#include "Notifications/FreedesktopNotifications.h"
#include "Notifications/NotificationCenter.h"
#include "Notifications/NotificationScheduler.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

// The desktop's notification centre: requests wait in a scheduler kept in the
// application-support folder and are shown through the notification service
// when due, unless the reminder agent runs and shows them. Permission is granted while the service answers. Lives on the GUI
// thread; add and remove may be called from any thread.
class SystemNotificationCenter : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    struct Options {
        QDBusConnection connection = QDBusConnection::sessionBus();
        QString filePath; // empty: "pendingNotifications.json" in the application-support folder
        NotificationScheduler::TimeSource now;
        QTimeZone timeZone;
        // What a click on a reminder starts with the task's link; empty: this program.
        QString programPath;
    };

    explicit SystemNotificationCenter(Options options, QObject* parent = nullptr);
    SystemNotificationCenter() : SystemNotificationCenter(Options{}) {}

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    void add(const NotificationRequest& request) override;
    void removePendingNotificationRequests(const QStringList& identifiers) override;
    void removeAllPendingNotificationRequests() override;
    QList<NotificationRequest> pendingNotificationRequests() const override;

    NotificationScheduler& scheduler() { return *m_scheduler; }
    FreedesktopNotifications& desktop() { return *m_desktop; }

private:
    bool onOwnThread() const;

    FreedesktopNotifications* m_desktop;
    NotificationScheduler* m_scheduler;
};
