/*
 * Builds one-shot requests from a title, body and date and hands them to a NotificationCenter,
 * which alone decides how they are kept and shown. The manager's own part is the time zone: it
 * fixes the wall-clock time stored in a request and the day named in a reminder's text. The
 * provider functions put the same manager over three different centres, one for the desktop, one
 * that reports calls as unimplemented and one in memory, and take the zone from the calendar
 * dependency each time.
 */
#include "Notifications/NotificationManager.h"

#include "Arch/BuiltinDependencies.h"
#include "Notifications/SystemNotificationCenter.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMap>
#include <QThread>

#include <cstdlib>
#include <mutex>

NotificationManager::NotificationManager(std::shared_ptr<NotificationCenter> center, QTimeZone timeZone)
    : center(std::move(center)), m_timeZone(std::move(timeZone))
{
}

QCoro::Task<bool> NotificationManager::checkNotificationAuthorization()
{
    // This only reads the status and never asks the user; denied, undecided and ephemeral all give
    // false.
    const auto status = co_await center->authorizationStatus();
    co_return status == NotificationAuthorizationStatus::authorized
        || status == NotificationAuthorizationStatus::provisional;
}

QString NotificationManager::reminderBody(Date reminder, Date now, const QTimeZone& zone)
{
    const QDateTime at = reminder.toQDateTime(zone);
    // Counts calendar days in the zone, not spans of 24 hours: at 23:50, a reminder for 00:10 is
    // one day away and reads "Tomorrow, 00:10."
    const qint64 days = now.toQDateTime(zone).date().daysTo(at.date());
    QString day;
    // The three named days must be tested first, since they also lie within the seven-day range.
    // From 2 to 7 days either way the short weekday name is used, so 7 days ahead shows the same
    // weekday as today; 8 days ahead shows a date such as "05/03".
    if (days == 0)
        day = QCoreApplication::translate("NotificationManager", "Today");
    else if (days == 1)
        day = QCoreApplication::translate("NotificationManager", "Tomorrow");
    else if (days == -1)
        day = QCoreApplication::translate("NotificationManager", "Yesterday");
    else if (std::abs(days) <= 7)
        day = QLocale().toString(at, QStringLiteral("ddd"));
    else
        day = QLocale().toString(at, QStringLiteral("dd/MM"));
    return day + QStringLiteral(", ") + at.toString(QStringLiteral("HH:mm")) + QLatin1Char('.');
}

void NotificationManager::scheduleNotification(const QString& title, const std::optional<QString>& body, Date date,
                                               const QString& identifier, InterruptionLevel interruptionLevel)
{
    // The trigger keeps only wall-clock fields, so the zone used here decides the stored hour: a
    // date that falls at 09:05 in it is stored as 09:05, without an offset.
    center->add(NotificationRequest{identifier,
                                    {title, body, interruptionLevel},
                                    NotificationTrigger::matching(date.toQDateTime(m_timeZone))});
}

NotificationManagerProvider::Value NotificationManagerProvider::liveValue()
{
    // The centre's timers and bus replies belong to the GUI thread, whoever reads first.
    std::shared_ptr<SystemNotificationCenter> center;
    QObject* gui = QCoreApplication::instance();
    // Capturing the local by reference works because both branches below finish this call before
    // the function continues.
    auto make = [&center] { center = std::make_shared<SystemNotificationCenter>(); };
    // A blocking queued call to one's own thread would deadlock, hence the comparison. From
    // another thread it waits until the GUI thread's event loop runs the call, so the GUI thread
    // must not be waiting for this caller. Without an application object the centre is made right
    // here.
    if (gui && QThread::currentThread() != gui->thread())
        QMetaObject::invokeMethod(gui, make, Qt::BlockingQueuedConnection);
    else
        make();
    return std::make_shared<NotificationManager>(center, arch::dependency<arch::CalendarProvider>().timeZone);
}

namespace {

// The test value's centre: a test that reaches it without setting up
// notifications is told so.
class UnimplementedNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override
    {
        arch::unimplemented(QStringLiteral("notificationManager.authorizationStatus"));
        // With this status checkNotificationAuthorization() answers false.
        co_return NotificationAuthorizationStatus::notDetermined;
    }
    QCoro::Task<bool> requestAuthorization() override
    {
        arch::unimplemented(QStringLiteral("notificationManager.requestAuthorization"));
        co_return false;
    }
    void add(const NotificationRequest&) override { arch::unimplemented(QStringLiteral("notificationManager.add")); }
    void removePendingNotificationRequests(const QStringList&) override
    {
        arch::unimplemented(QStringLiteral("notificationManager.removePendingNotificationRequests"));
    }
    void removeAllPendingNotificationRequests() override
    {
        arch::unimplemented(QStringLiteral("notificationManager.removeAllPendingNotificationRequests"));
    }
    QList<NotificationRequest> pendingNotificationRequests() const override
    {
        arch::unimplemented(QStringLiteral("notificationManager.pendingNotificationRequests"));
        return {};
    }
};

// The preview's centre: requests are kept pending in memory and never shown.
class InMemoryNotificationCenter final : public NotificationCenter {
public:
    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override
    {
        // Lets checkNotificationAuthorization() succeed in a preview without a prompt.
        co_return NotificationAuthorizationStatus::authorized;
    }
    QCoro::Task<bool> requestAuthorization() override { co_return true; }
    void add(const NotificationRequest& request) override
    {
        std::lock_guard lock(m_mutex);
        // Inserting under an existing key overwrites it, which gives the replacement that
        // NotificationCenter::add() promises.
        m_pending.insert(request.identifier, request);
    }
    void removePendingNotificationRequests(const QStringList& identifiers) override
    {
        std::lock_guard lock(m_mutex);
        for (const QString& identifier : identifiers)
            m_pending.remove(identifier);
    }
    void removeAllPendingNotificationRequests() override
    {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
    }
    QList<NotificationRequest> pendingNotificationRequests() const override
    {
        std::lock_guard lock(m_mutex);
        // The list is a copy made under the lock, ordered by identifier and not by the time the
        // requests fire.
        return m_pending.values();
    }

private:
    // Mutable so that the const pendingNotificationRequests() can lock it too.
    mutable std::mutex m_mutex;
    QMap<QString, NotificationRequest> m_pending;
};

} // namespace

NotificationManagerProvider::Value NotificationManagerProvider::testValue()
{
    // A new centre is made on each call, so managers from separate calls share no requests.
    return std::make_shared<NotificationManager>(std::make_shared<UnimplementedNotificationCenter>(),
                                                 arch::dependency<arch::CalendarProvider>().timeZone);
}

NotificationManagerProvider::Value NotificationManagerProvider::previewValue()
{
    return std::make_shared<NotificationManager>(std::make_shared<InMemoryNotificationCenter>(),
                                                 arch::dependency<arch::CalendarProvider>().timeZone);
}
