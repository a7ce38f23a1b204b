/*
 * Joins the notification-centre interface to a scheduler and the desktop's notification service,
 * both children of this object. A request goes to the scheduler, which calls back to show it when
 * it is due; a click then starts the program with the task's link. Calls from other threads are
 * passed to this object's thread before they reach the scheduler: changes are queued and return at
 * once, while reading the pending requests waits for the answer.
 */
#include "Notifications/SystemNotificationCenter.h"

#include "Notifications/ReminderAgent.h"
#include "Platform/AppPaths.h"

#include <QCoreApplication>
#include <QThread>

SystemNotificationCenter::SystemNotificationCenter(Options options, QObject* parent) : QObject(parent)
{
    m_desktop = new FreedesktopNotifications(options.connection, this);
    NotificationScheduler::Options schedule;
    schedule.filePath = options.filePath.isEmpty()
        ? AppPaths::applicationSupport() + QStringLiteral("/pendingNotifications.json")
        : options.filePath;
    schedule.now = std::move(options.now);
    schedule.timeZone = options.timeZone;
    // The same notification the agent shows: a click opens the program at the task.
    m_desktop->offerDefaultAction();
    connect(m_desktop, &FreedesktopNotifications::actionInvoked, this,
            [program = options.programPath](const QString& identifier, const QString& key) {
                if (key == QLatin1String(FreedesktopNotifications::defaultAction))
                    ReminderAgent::openTask(identifier,
                                            program.isEmpty() ? QCoreApplication::applicationFilePath() : program);
            });
    // The lambda holds the desktop pointer itself, so m_desktop must be set before this point.
    schedule.deliver = [desktop = m_desktop](const NotificationRequest& request) {
        desktop->show(request.content, request.identifier);
    };
    // While the reminder agent runs it sends every reminder, this program none.
    schedule.mayDeliver = [connection = options.connection] { return !ReminderAgent::isRunning(connection); };
    // The schedule is moved away here, so each of its callbacks has to be set above.
    m_scheduler = new NotificationScheduler(std::move(schedule), this);
    // Changes still waiting for the scheduler's save timer are written before the event loop is
    // gone.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, m_scheduler, &NotificationScheduler::flush);
}

// Compares with the thread this object lives on, which need not be the one that made it if it was
// moved.
bool SystemNotificationCenter::onOwnThread() const
{
    return QThread::currentThread() == thread();
}

QCoro::Task<NotificationAuthorizationStatus> SystemNotificationCenter::authorizationStatus()
{
    // Nothing can show a notification while the service is away.
    co_return co_await m_desktop->serviceAnswers() ? NotificationAuthorizationStatus::authorized
                                                   : NotificationAuthorizationStatus::denied;
}

QCoro::Task<bool> SystemNotificationCenter::requestAuthorization()
{
    co_return co_await m_desktop->serviceAnswers();
}

void SystemNotificationCenter::add(const NotificationRequest& request)
{
    if (!onOwnThread()) {
        // The request is captured by value because the caller's reference may be gone when the
        // queued call runs. That call then finds itself on the right thread and goes straight to
        // the scheduler.
        QMetaObject::invokeMethod(this, [this, request] { add(request); }, Qt::QueuedConnection);
        return;
    }
    m_scheduler->add(request);
}

void SystemNotificationCenter::removePendingNotificationRequests(const QStringList& identifiers)
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this, identifiers] { removePendingNotificationRequests(identifiers); },
                                  Qt::QueuedConnection);
        return;
    }
    m_scheduler->remove(identifiers);
}

void SystemNotificationCenter::removeAllPendingNotificationRequests()
{
    if (!onOwnThread()) {
        QMetaObject::invokeMethod(this, [this] { removeAllPendingNotificationRequests(); }, Qt::QueuedConnection);
        return;
    }
    m_scheduler->removeAll();
}

QList<NotificationRequest> SystemNotificationCenter::pendingNotificationRequests() const
{
    QList<NotificationRequest> pending;
    // A blocking queued call to the object's own thread would deadlock, hence the direct one
    // there. Both kinds return only after the lambda has run, so it may fill the local list by
    // reference.
    QMetaObject::invokeMethod(
        const_cast<SystemNotificationCenter*>(this), [this, &pending] { pending = m_scheduler->pending(); },
        onOwnThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
    return pending;
}
