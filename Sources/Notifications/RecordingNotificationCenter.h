#pragma once

#include "Notifications/NotificationCenter.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <mutex>

class NotificationManager;

// A notification centre that only records: every request added, every removal,
// and what would be pending. Safe to call from any thread.
class RecordingNotificationCenter final : public NotificationCenter {
public:
    // The recording centre behind a manager, or nullptr.
    static RecordingNotificationCenter* of(const NotificationManager& manager);
    // That of the current `notificationManager` dependency.
    static RecordingNotificationCenter* current();

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<bool> requestAuthorization() override;
    void add(const NotificationRequest& request) override;
    void removePendingNotificationRequests(const QStringList& identifiers) override;
    void removeAllPendingNotificationRequests() override;
    QList<NotificationRequest> pendingNotificationRequests() const override;

    void setAuthorizationStatus(NotificationAuthorizationStatus status);
    // Every request added, in order.
    QList<NotificationRequest> requests() const;
    // Every identifier removed by id, in order.
    QStringList removedIdentifiers() const;
    int authorizationRequests() const;

private:
    mutable std::mutex m_mutex;
    NotificationAuthorizationStatus m_status = NotificationAuthorizationStatus::authorized;
    QList<NotificationRequest> m_requests;
    QMap<QString, NotificationRequest> m_pending;
    QStringList m_removed;
    int m_authorizationRequests = 0;
};
