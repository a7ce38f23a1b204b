#pragma once

#include "Notifications/NotificationRequest.h"

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <optional>

// Shows notifications through the desktop's notification service
// (org.freedesktop.Notifications on the session bus).
class FreedesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";

    explicit FreedesktopNotifications(const QDBusConnection& connection, QObject* parent = nullptr);

    // True when the service answers within the timeout.
    QCoro::Task<bool> serviceAnswers(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Hands the notification to the service and returns at once; a refusal is logged.
    void show(const NotificationContent& content);

    // The urgency hint for a level: 0 low, 1 normal, 2 critical.
    static uchar urgency(InterruptionLevel level);

signals:
    // The service accepted (true) or refused (false) a notification.
    void shown(bool accepted);

private:
    void send(const NotificationContent& content);

    QDBusConnection m_connection;
    // Whether the service reads markup in bodies; learnt before the first notification.
    std::optional<bool> m_bodyMarkup;
    QList<NotificationContent> m_waiting;
    bool m_askingCapabilities = false;
};
