/*
 * Puts a fake notification service on a private bus and opens a second connection for the code
 * under test, so calls really cross the bus. A derived fixture calls startBus from its set-up.
 */
#pragma once

#include "FakeNotificationServer.h"
#include "TestBus.h"

#include "Notifications/FreedesktopNotifications.h"

#include <QDBusConnection>

#include <gtest/gtest.h>

#include <memory>

// A private session bus with the fake notification service on it, and a client connection.
class NotificationBusTest : public ::testing::Test {
protected:
    // Skips the test where no dbus-daemon can be started.
    void startBus(const QString& clientName)
    {
        bus = std::make_unique<TestBus>();
        if (!bus->isRunning())
            GTEST_SKIP() << "no dbus-daemon available";
        serverConnection = bus->connect(QStringLiteral("fake-notification-server"));
        // The object is exported before the name is claimed, so whoever sees the name also finds
        // the object.
        ASSERT_TRUE(serverConnection.registerObject(QString::fromLatin1(FreedesktopNotifications::objectPath), &server,
                                                    QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serverConnection.registerService(QString::fromLatin1(FreedesktopNotifications::serviceName)));
        client = bus->connect(clientName);
        ASSERT_TRUE(client.isConnected());
    }

    void TearDown() override
    {
        // Also runs after a skipped set-up, where serverConnection was never assigned a bus
        // connection and has nothing to unregister.
        if (serverConnection.isConnected())
            serverConnection.unregisterObject(QString::fromLatin1(FreedesktopNotifications::objectPath));
    }

    FakeNotificationServer server;
    std::unique_ptr<TestBus> bus;
    QDBusConnection serverConnection{QString()};
    QDBusConnection client{QString()};
};
