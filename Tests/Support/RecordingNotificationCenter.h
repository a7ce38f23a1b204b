#pragma once

#include "Notifications/NotificationCenter.h"
#include "Notifications/NotificationManager.h"

#include "Arch/Dependencies.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <memory>
#include <mutex>

// A notification centre that only records: every request added, every removal,
// and what would be pending. Safe to call from any thread.
class RecordingNotificationCenter final : public NotificationCenter {
public:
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

namespace TestSupport {

// While it lives, `notificationManager` is a manager over a recording centre
// (in the test's calendar), for the code of the test and for every service
// made meanwhile. A fixture member, declared before what it should reach.
class RecordingNotifications {
public:
    RecordingNotifications();

    RecordingNotificationCenter* operator->() const { return center.get(); }

    const std::shared_ptr<RecordingNotificationCenter> center;
    const std::shared_ptr<NotificationManager> manager;

private:
    const arch::DependencyValues m_values;
    const arch::DependencyScope m_scope;
};

} // namespace TestSupport
