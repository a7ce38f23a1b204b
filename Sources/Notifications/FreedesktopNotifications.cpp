#include "Notifications/FreedesktopNotifications.h"

#include "Platform/Log/Log.h"

#include <qcoro/qcorodbuspendingcall.h>

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

VELBIN_LOG_CATEGORY(lcDesktopNotifications, "notifications")

namespace {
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
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

void FreedesktopNotifications::show(const NotificationContent& content)
{
    if (m_bodyMarkup) {
        send(content);
        return;
    }
    m_waiting.append(content);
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
        const QList<NotificationContent> waiting = std::exchange(m_waiting, {});
        for (const NotificationContent& content : waiting)
            send(content);
    });
}

void FreedesktopNotifications::send(const NotificationContent& content)
{
    QString body = content.body.value_or(QString());
    // Bodies are shown as plain text.
    if (m_bodyMarkup.value_or(true))
        body = body.toHtmlEscaped();
    const QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgency(content.interruptionLevel))}};

    QDBusMessage message = methodCall(QStringLiteral("Notify"));
    message << QStringLiteral("Velbin") << 0u << QString() << content.title << body << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError())
            qCWarning(lcDesktopNotifications).noquote()
                << "Error scheduling notification: " + finished->error().message();
        emit shown(!finished->isError());
    });
}
