/*
 * Talks to the desktop's notification service through asynchronous D-Bus calls whose replies come
 * back through the event loop. The first show() queues its content and asks for the service's
 * capabilities; the reply decides whether bodies are escaped, and then the queue is sent in its
 * original order. Once offerDefaultAction() has run, the id returned for an accepted notification
 * is stored with the caller's identifier, so that a later ActionInvoked signal can be translated
 * back. NotificationClosed drops that entry again.
 */
#include "Notifications/FreedesktopNotifications.h"

#include "Platform/Log/Log.h"

#include <qcoro/qcorodbuspendingcall.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

VELBIN_LOG_CATEGORY(lcDesktopNotifications, "notifications")

namespace {
// The service's bus name is also its interface name, so one string fills both arguments.
const QString interfaceName = QString::fromLatin1(FreedesktopNotifications::serviceName);

QDBusMessage methodCall(const QString& method)
{
    return QDBusMessage::createMethodCall(interfaceName, QString::fromLatin1(FreedesktopNotifications::objectPath),
                                          interfaceName, method);
}
} // namespace

FreedesktopNotifications::FreedesktopNotifications(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
}

uchar FreedesktopNotifications::urgency(InterruptionLevel level)
{
    switch (level) {
    case InterruptionLevel::passive:
        return 0;
    case InterruptionLevel::active:
        return 1;
    // Both upper levels give 2, so the service cannot tell a time-sensitive notification from a
    // critical one.
    case InterruptionLevel::timeSensitive:
    case InterruptionLevel::critical:
        return 2;
    }
    return 1;
}

QCoro::Task<bool> FreedesktopNotifications::serviceAnswers(std::chrono::milliseconds timeout)
{
    if (!m_connection.isConnected())
        co_return false;
    QDBusPendingCall call = m_connection.asyncCall(methodCall(QStringLiteral("GetServerInformation")),
                                                   static_cast<int>(timeout.count()));
    const QDBusMessage reply = co_await call;
    // A timeout or a D-Bus error also arrives as a message, of type ErrorMessage, so only a real
    // reply counts as an answer.
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

void FreedesktopNotifications::offerDefaultAction()
{
    if (m_offersDefaultAction)
        return;
    // From here on send() lists the default action and keeps ids; notifications already sent stay
    // untracked.
    m_offersDefaultAction = true;
    const QString path = QString::fromLatin1(objectPath);
    m_connection.connect(interfaceName, path, interfaceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(QDBusMessage)));
    m_connection.connect(interfaceName, path, interfaceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(QDBusMessage)));
}

void FreedesktopNotifications::onActionInvoked(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    // The signal carries the notification's id and then the action's key; a shorter one is
    // ignored.
    if (args.size() < 2)
        return;
    // Signals are broadcast: only ids of our own notifications count.
    const auto it = m_shownIdentifiers.constFind(args.at(0).toUInt());
    if (it == m_shownIdentifiers.constEnd())
        return;
    // The entry stays in the table after the click; onNotificationClosed() is what removes it.
    emit actionInvoked(*it, args.at(1).toString());
}

void FreedesktopNotifications::onNotificationClosed(const QDBusMessage& message)
{
    const QVariantList args = message.arguments();
    if (!args.isEmpty())
        m_shownIdentifiers.remove(args.at(0).toUInt());
}

void FreedesktopNotifications::show(const NotificationContent& content, const QString& identifier)
{
    // This tests whether the optional is set, not the value in it: a stored false also means the
    // service has replied.
    if (m_bodyMarkup) {
        send(content, identifier);
        return;
    }
    m_waiting.append({content, identifier});
    // One question is enough: a notification arriving while it is open just joins the queue and
    // leaves with the others.
    if (m_askingCapabilities)
        return;
    m_askingCapabilities = true;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer, assume markup so that text is escaped rather than interpreted.
        m_bodyMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        m_askingCapabilities = false;
        const QList<Waiting> waiting = std::exchange(m_waiting, {});
        for (const Waiting& w : waiting)
            send(w.content, w.identifier);
    });
}

void FreedesktopNotifications::send(const NotificationContent& content, const QString& identifier)
{
    // Notify takes a body in every call, so a missing one is sent as an empty string.
    QString body = content.body.value_or(QString());
    // Bodies are shown as plain text.
    if (m_bodyMarkup.value_or(true))
        body = body.toHtmlEscaped();
    // The urgency stays a uchar so that it travels as a D-Bus byte, the type the notification
    // specification gives this hint.
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgency(content.interruptionLevel))},
                            {QStringLiteral("desktop-entry"), QString::fromLatin1(appIcon)}};
    // The default action's label is not shown by most services; the app's name reads well where it is.
    const QStringList actions = m_offersDefaultAction
        ? QStringList{QString::fromLatin1(defaultAction), QStringLiteral("Velbin")}
        : QStringList();

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    // The id 0 asks for a new notification rather than replacing one, and -1 leaves the expiry
    // time to the service.
    message << QStringLiteral("Velbin") << 0u << QString::fromLatin1(appIcon) << content.title << body << actions
            << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    // Settled when the call is made, so the id is kept exactly when the action was offered and
    // there is an identifier to report.
    const bool track = m_offersDefaultAction && !identifier.isEmpty();
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, identifier, track](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            qCWarning(lcDesktopNotifications).noquote()
                << "Error scheduling notification: " + finished->error().message();
        else if (track)
            m_shownIdentifiers.insert(QDBusPendingReply<uint>(*finished).value(), identifier);
        emit shown(!finished->isError());
    });
}
