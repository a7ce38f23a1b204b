/*
 * Checks that DesktopColorScheme takes its preference from a settings portal and carries it into
 * Theme and the application palette. The fixture exports a fake portal on one connection of a test
 * bus and gives the other connection to the code under test, so answers arrive through the event
 * loop and the tests wait for their effect. The palette belongs to the whole process, which is why
 * it is put back before and after each test.
 */
#include "TestBus.h"

#include "Style/Theme/DesktopColorScheme.h"
#include "Style/Theme/Theme.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStyle>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The settings portal of a desktop: Read answers the appearance's colour scheme
// wrapped in a variant, as the portal does; SettingChanged tells of a new one.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // The value Read answers. In these tests 1 makes the theme dark, 2 and 0 do not.
    uint scheme = 0;
    int reads = 0;

public slots:
    // Exported through ExportAllSlots, so the slot's name and parameter types are what callers on
    // the bus see.
    QDBusVariant Read(const QString& group, const QString& key)
    {
        ++reads;
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        // Wrapped twice: a reader must open two variants to reach the number.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }

signals:
    void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

class DesktopColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        bus = std::make_unique<TestBus>();
        // A skip here leaves the test body out, but TearDown still runs.
        if (!bus->isRunning())
            GTEST_SKIP() << "no dbus-daemon available";
        portalConnection = bus->connect(QStringLiteral("fake-portal"));
        // The object comes before the service name, so whoever sees the name finds the object
        // already there.
        ASSERT_TRUE(portalConnection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(portalConnection.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        client = bus->connect(QStringLiteral("velbin-appearance"));
        ASSERT_TRUE(client.isConnected());
    }
    void TearDown() override { QApplication::setPalette(QApplication::style()->standardPalette()); }

    // Stores the value before sending, so a Read after the signal agrees with it. The signal
    // leaves on the connection that owns the portal's name.
    void change(uint scheme)
    {
        portal.scheme = scheme;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(scheme));
        ASSERT_TRUE(portalConnection.send(signal));
    }

    FakeSettingsPortal portal;
    // Members are destroyed from the last to the first: both connection handles go before the bus.
    std::unique_ptr<TestBus> bus;
    QDBusConnection portalConnection{QString()};
    QDBusConnection client{QString()};
};

// A desktop that prefers dark: the program starts dark, and follows each later change.
TEST_F(DesktopColorSchemeTest, StartsWithTheDesktopsSchemeAndFollowsItsChanges)
{
    ASSERT_FALSE(Theme::isDark());
    portal.scheme = 1;
    DesktopColorScheme scheme(client);
    scheme.follow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return Theme::isDark(); }));
    EXPECT_EQ(portal.reads, 1);
    EXPECT_LT(QApplication::palette().color(QPalette::Base).lightness(), 128) << "Qt's own widgets too";
    EXPECT_GT(QApplication::palette().color(QPalette::WindowText).lightness(), 200);

    // The theme is dark from the first read, so each entry flips it and none can pass on the state
    // left by the one before.
    const struct {
        uint scheme;
        bool dark;
    } changes[] = {{2, false}, {1, true}, {0, false}};
    for (const auto& c : changes) {
        SCOPED_TRACE(c.scheme);
        change(c.scheme);
        // Theme::isDark() cannot tell 0 from 2, so the stored preference is compared as well.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return Theme::isDark() == c.dark && scheme.preference()
                                                        && uint(*scheme.preference()) == c.scheme; }));
    }
}

// No portal on the bus: the palette is the platform's, as before.
TEST_F(DesktopColorSchemeTest, WithoutAPortalThePlatformsPaletteStays)
{
    ASSERT_TRUE(portalConnection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop")));
    const QPalette before = QApplication::palette();
    DesktopColorScheme scheme(client);
    scheme.follow();
    // Without this wait the unchanged palette would prove nothing, as the read might still be
    // under way.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return scheme.readFinished(); }));
    EXPECT_FALSE(scheme.preference());
    EXPECT_EQ(QApplication::palette(), before);
    EXPECT_FALSE(Theme::isDark());
}

} // namespace

#include "DesktopColorSchemeTests.moc"
