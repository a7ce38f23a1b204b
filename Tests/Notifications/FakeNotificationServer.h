/*
 * Plays the desktop's notification service for tests: once the object is exported with its slots,
 * they answer as D-Bus methods, Notify storing its arguments and GetCapabilities returning a list
 * that a test can change.
 */
#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification service of our own on a test bus: records every Notify call.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    QList<Call> calls;
    QStringList capabilities{QStringLiteral("body")};

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout)
    {
        calls.append({appName, replacesId, appIcon, summary, body, actions, hints, expireTimeout});
        // The size after appending serves as the id, so the first call gets 1 and no call gets 0.
        return static_cast<uint>(calls.size());
    }

    // QtDBus turns the return value and the three non-const references into four output arguments
    // of one reply.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Velbin tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }
};
