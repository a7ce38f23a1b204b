#pragma once

#include "Notifications/NotificationRequest.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>

enum class NotificationAuthorizationStatus { notDetermined, denied, authorized, provisional, ephemeral };

// Pending one-shot notification requests and the permission to show them.
class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;

    virtual QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() = 0;
    // Asks for permission; true when granted.
    virtual QCoro::Task<bool> requestAuthorization() = 0;

    // A pending request with the same identifier is replaced.
    virtual void add(const NotificationRequest& request) = 0;
    virtual void removePendingNotificationRequests(const QStringList& identifiers) = 0;
    virtual void removeAllPendingNotificationRequests() = 0;
    virtual QList<NotificationRequest> pendingNotificationRequests() const = 0;
};
