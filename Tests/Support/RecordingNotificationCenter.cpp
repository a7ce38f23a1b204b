/*
 * Keeps notification requests in memory behind one mutex, and puts a manager over that record into
 * the dependency values a test reads. An added request goes both to a running log and to a map of
 * what is pending; removals take it out of the map but not out of the log, so a test still sees
 * what was later withdrawn.
 */
#include "Support/RecordingNotificationCenter.h"

#include "Arch/BuiltinDependencies.h"

QCoro::Task<NotificationAuthorizationStatus> RecordingNotificationCenter::authorizationStatus()
{
    // Nothing is awaited under the lock, so the coroutine cannot suspend while it holds the mutex.
    std::lock_guard lock(m_mutex);
    co_return m_status;
}

QCoro::Task<bool> RecordingNotificationCenter::requestAuthorization()
{
    std::lock_guard lock(m_mutex);
    ++m_authorizationRequests;
    co_return m_status == NotificationAuthorizationStatus::authorized;
}

void RecordingNotificationCenter::add(const NotificationRequest& request)
{
    std::lock_guard lock(m_mutex);
    m_requests.append(request);
    // A second add with the same identifier replaces the pending entry, while the log keeps both.
    m_pending.insert(request.identifier, request);
}

void RecordingNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers)
{
    std::lock_guard lock(m_mutex);
    m_removed += identifiers;
    for (const QString& identifier : identifiers)
        m_pending.remove(identifier);
}

void RecordingNotificationCenter::removeAllPendingNotificationRequests()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
}

QList<NotificationRequest> RecordingNotificationCenter::pendingNotificationRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.values();
}

void RecordingNotificationCenter::setAuthorizationStatus(NotificationAuthorizationStatus status)
{
    std::lock_guard lock(m_mutex);
    m_status = status;
}

QList<NotificationRequest> RecordingNotificationCenter::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

QStringList RecordingNotificationCenter::removedIdentifiers() const
{
    std::lock_guard lock(m_mutex);
    return m_removed;
}

int RecordingNotificationCenter::authorizationRequests() const
{
    std::lock_guard lock(m_mutex);
    return m_authorizationRequests;
}

namespace TestSupport {

// Members are initialised in the header's order, which this relies on: the manager needs the
// centre, the values need the manager, the scope needs the values.
RecordingNotifications::RecordingNotifications()
    : center(std::make_shared<RecordingNotificationCenter>()),
      manager(std::make_shared<NotificationManager>(center, arch::dependency<arch::CalendarProvider>().timeZone)),
      m_values(arch::derivedDependencies(
          [this](arch::DependencyValues& d) { d.set<NotificationManagerProvider>(manager); })),
      m_scope(m_values)
{
}

} // namespace TestSupport
