#include "Notifications/NotificationManager.h"

#include "Arch/BuiltinDependencies.h"
#include "Notifications/RecordingNotificationCenter.h"
#include "Notifications/SystemNotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

NotificationManager::NotificationManager(std::shared_ptr<NotificationCenter> center, QTimeZone timeZone)
    : center(std::move(center)), m_timeZone(std::move(timeZone))
{
}

QCoro::Task<bool> NotificationManager::checkNotificationAuthorization()
{
    const auto status = co_await center->authorizationStatus();
    co_return status == NotificationAuthorizationStatus::authorized
        || status == NotificationAuthorizationStatus::provisional;
}

void NotificationManager::scheduleNotification(const QString& title, const std::optional<QString>& body, Date date,
                                               const QString& identifier, InterruptionLevel interruptionLevel)
{
    center->add(NotificationRequest{identifier,
                                    {title, body, interruptionLevel},
                                    NotificationTrigger::matching(date.toQDateTime(m_timeZone))});
}

NotificationManagerProvider::Value NotificationManagerProvider::liveValue()
{
    // The centre's timers and bus replies belong to the GUI thread, whoever reads first.
    std::shared_ptr<SystemNotificationCenter> center;
    QObject* gui = QCoreApplication::instance();
    auto make = [&center] { center = std::make_shared<SystemNotificationCenter>(); };
    if (gui && QThread::currentThread() != gui->thread())
        QMetaObject::invokeMethod(gui, make, Qt::BlockingQueuedConnection);
    else
        make();
    return std::make_shared<NotificationManager>(center, arch::dependency<arch::CalendarProvider>().timeZone);
}

NotificationManagerProvider::Value NotificationManagerProvider::testValue()
{
    return std::make_shared<NotificationManager>(std::make_shared<RecordingNotificationCenter>(),
                                                 arch::dependency<arch::CalendarProvider>().timeZone);
}

NotificationManagerProvider::Value NotificationManagerProvider::previewValue()
{
    return testValue();
}
