#pragma once

#include "Notifications/NotificationRequest.h"

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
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
    // The icon and desktop entry the notifications name.
    static constexpr const char* appIcon = "com.velbin.Velbin";
    // The action a click on the notification invokes.
    static constexpr const char* defaultAction = "default";

    explicit FreedesktopNotifications(const QDBusConnection& connection, QObject* parent = nullptr);

    // True when the service answers within the timeout.
    QCoro::Task<bool> serviceAnswers(std::chrono::milliseconds timeout = std::chrono::seconds(2));

    // Hands the notification to the service and returns at once; a refusal is
    // logged. `identifier` is the request's, reported back with its actions.
    void show(const NotificationContent& content, const QString& identifier = QString());

    // Notifications shown from now on offer a click (the default action),
    // reported through actionInvoked.
    void offerDefaultAction();

    // The urgency hint for a level: 0 low, 1 normal, 2 critical.
    static uchar urgency(InterruptionLevel level);

signals:
    // The service accepted (true) or refused (false) a notification.
    void shown(bool accepted);
    // The user invoked an action of a notification shown with this identifier.
    void actionInvoked(const QString& identifier, const QString& actionKey);

private slots:
    void onActionInvoked(const QDBusMessage& message);
    void onNotificationClosed(const QDBusMessage& message);

private:
    struct Waiting {
        NotificationContent content;
        QString identifier;
    };
    void send(const NotificationContent& content, const QString& identifier);

    QDBusConnection m_connection;
    // Whether the service reads markup in bodies; learnt before the first notification.
    std::optional<bool> m_bodyMarkup;
    QList<Waiting> m_waiting;
    bool m_askingCapabilities = false;
    bool m_offersDefaultAction = false;
    // The service's ids of shown notifications that offer an action, with their identifiers.
    QHash<uint, QString> m_shownIdentifiers;
};
