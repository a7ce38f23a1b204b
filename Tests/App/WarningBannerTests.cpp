/*
 * Runs a VelbinApp with its real windows and checks that the one current warning shows in the
 * banner of the window in use, moves when another window is activated or closed, and goes after
 * its lifetime. The first test is one continuous story, so each step builds on the windows and the
 * warning left by the step before. Banners are polled with waitUntil after a change instead of
 * being read at once. The second test saves pictures of the banners in light and dark, switching
 * the appearance of the whole application as it goes.
 */
#include "App/AppWindow.h"
#include "App/SettingsWindow.h"
#include "App/VelbinApp.h"
#include "Arch/BuiltinDependencies.h"
#include "Components/Warning/WarningBanner.h"
#include "Components/Warning/WarningHelper.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/ContentView.h"
#include "QuietRootStore.h"
#include "Notifications/NotificationManager.h"
#include "Support/TestEnvironment.h"
#include "VelCore/DesignSystem/VelCoreAssets.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QTest>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Light or dark: the theme's colours and the widgets' palette.
void useAppearance(bool dark)
{
    // Light is passed as nullopt, so no appearance is forced.
    VelCoreResources::setAppearance(dark ? std::optional(Appearance::dark) : std::nullopt);
    // Starting from the style's standard palette, not the current one, lets a light call undo an
    // earlier dark one and leaves the roles not set below at their defaults.
    QPalette palette = QApplication::style()->standardPalette();
    if (dark) {
        palette.setColor(QPalette::Window, QColor(0x1C, 0x1C, 0x1E));
        palette.setColor(QPalette::Base, QColor(0x2C, 0x2C, 0x2E));
        palette.setColor(QPalette::Button, QColor(0x3A, 0x3A, 0x3C));
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, Qt::white);
    }
    QApplication::setPalette(palette);
}

// Brings a window to the front and waits up to 20 seconds for it to become active. Callers assert
// the result, because the banner follows the active window and later checks mean nothing without
// it.
bool activate(QWidget* window)
{
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window, 20000);
}

// The banners of the app's windows that show the warning now.
QList<WarningBanner*> shownBanners()
{
    QList<WarningBanner*> shown;
    // allWidgets also covers children, so banners are found in whichever window holds them.
    // isVisible is true only if the ancestors are shown too, so a banner in a hidden window does
    // not count.
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* banner = qobject_cast<WarningBanner*>(widget); banner && banner->isVisible())
            shown.append(banner);
    return shown;
}

// A catalog with one translated text, as a shipped translation would hold it.
class OneTranslation : public QTranslator {
public:
    // No file is loaded, so the base class would call itself empty, and installTranslator sends no
    // language change event for an empty translator.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        // QByteArray compares the characters; two bare char pointers would be compared by address.
        if (QByteArray(context) == localizedTextContext && QByteArray(source) == "Error deleting project")
            return QStringLiteral("Projekt nicht gelöscht");
        // A null string means "not found", so Qt goes on to other translators and at last to the
        // source text.
        return {};
    }
};

TEST(WarningBanner, OneWarningShowsOnceInTheWindowInUseWithItsText)
{
    VelbinApp app(quietRootStore());
    AppWindow* main = app.openMainWindow();
    // The quiet store answers signed out, which leads to onboarding.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->contentView()->content() == ContentView::Content::onboarding; }));
    ASSERT_TRUE(activate(main));
    EXPECT_FALSE(main->warningBanner()->isVisible());

    // During onboarding, in the main window.
    showWarning(LocalizedText("Error syncing data"), LocalizedText("The cloud could not be reached."), WarningType::warning);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->warningBanner()->isVisible(); }));
    WarningBanner* banner = main->warningBanner();
    EXPECT_EQ(banner->titleLabel()->text(), QStringLiteral("Error syncing data"));
    EXPECT_EQ(banner->descriptionLabel()->text(), QStringLiteral("The cloud could not be reached."));
    EXPECT_TRUE(banner->descriptionLabel()->isVisibleTo(banner));
    // Inside its window, over the content, at the top.
    EXPECT_TRUE(main->rect().contains(banner->geometry()));
    EXPECT_EQ(banner->y(), WarningBanner::topInset);
    // The last direct child is the topmost one in Qt's stacking order, so nothing in the window
    // covers the banner.
    EXPECT_EQ(main->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).last(), banner);
    // Read out as an alert with its text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(banner);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Error syncing data"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("The cloud could not be reached."));

    // The settings window in use takes it; the main window no longer shows it.
    SettingsWindow* settings = app.openSettings();
    ASSERT_TRUE(activate(settings));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->warningBanner()->isVisible(); }));
    // Comparing the whole list proves both halves at once: settings shows the warning and no other
    // window does.
    EXPECT_EQ(shownBanners(), QList<WarningBanner*>{settings->warningBanner()});
    EXPECT_EQ(settings->warningBanner()->titleLabel()->text(), QStringLiteral("Error syncing data"));
    EXPECT_TRUE(settings->rect().contains(settings->warningBanner()->geometry()));

    // A new warning replaces the shown one, in the window in use; its text is looked up in the catalog.
    OneTranslation catalog;
    // Installed before the warning is posted, so the lookup of its title can find the translated
    // text.
    QCoreApplication::installTranslator(&catalog);
    showWarning(LocalizedText("Error deleting project"), std::nullopt, WarningType::error);
    // This banner is already visible with the old warning, so only the new title shows that the
    // replacement has arrived.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return settings->warningBanner()->titleLabel()->text() == QStringLiteral("Projekt nicht gelöscht"); }));
    QCoreApplication::removeTranslator(&catalog);
    // The new warning has no description. isVisibleTo asks about the label relative to its banner,
    // so the result does not depend on the window being shown.
    EXPECT_FALSE(settings->warningBanner()->descriptionLabel()->isVisibleTo(settings->warningBanner()));
    EXPECT_EQ(shownBanners().size(), 1);

    // Back in the main window, the warning is there and only there.
    ASSERT_TRUE(activate(main));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->warningBanner()->isVisible(); }));
    EXPECT_EQ(shownBanners(), QList<WarningBanner*>{main->warningBanner()});
    // A closed window hands it on.
    ASSERT_TRUE(activate(settings));
    // Settings must hold the warning before it closes; if the main window still had it, the wait
    // after the close would prove nothing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->warningBanner()->isVisible(); }));
    QPointer<SettingsWindow> closing = settings;
    settings->close();
    // The test does not activate the main window here: closing settings alone has to bring the
    // warning back.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->warningBanner()->isVisible(); }));
    EXPECT_EQ(shownBanners(), QList<WarningBanner*>{main->warningBanner()});

    // Gone with the warning's lifetime.
    arch::testMainQueue()->advance(kWarningLifetime);
    // No earlier step moved the test main queue, so one advance by the lifetime is enough for the
    // warning posted last as well.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shownBanners().isEmpty(); }));
    // The shared value itself is cleared, not just hidden by the banners.
    EXPECT_FALSE(SharedKey::warning().value().has_value());
}

// Each kind in light and dark, at the windows' smallest sizes.
TEST(WarningBanner, Screenshots)
{
    const arch::DependencyValues values = notificationsInMemory();
    // The scope is declared before the app, so it is still in place while the app is destroyed.
    const arch::DependencyScope scope(values);
    VelbinApp app(twoColumnsStore());
    AppWindow* main = app.openMainWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->contentView()->content() == ContentView::Content::twoColumns; }));
    main->resize(main->minimumSize());
    ASSERT_TRUE(activate(main));
    // The info kind has no description, which gives a picture of the banner with a title alone.
    // Three kinds in two appearances make six pictures of the main window.
    const struct {
        WarningType type;
        const char* name;
        const char* title;
        const char* description;
    } kinds[] = {
        {WarningType::error, "error", "Error deleting project", "The project and its tasks are still there."},
        {WarningType::warning, "warning", "Error syncing data", "Your changes are kept on this computer and sent later."},
        {WarningType::info, "info", "Sync is off", nullptr},
    };
    for (bool dark : {false, true}) {
        useAppearance(dark);
        for (const auto& kind : kinds) {
            showWarning(LocalizedText(kind.title),
                        kind.description ? std::optional(LocalizedText(kind.description)) : std::nullopt, kind.type);
            // Neighbouring rounds have different titles, also from the last light one to the first
            // dark one, so the title tells the new warning from the one before.
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                return main->warningBanner()->isVisible()
                    && main->warningBanner()->titleLabel()->text() == QLatin1String(kind.title);
            }));
            // Lets pending layout and paint events run before the picture is taken.
            QApplication::processEvents();
            // The error kind gives WarningBanner-main-error in light and
            // WarningBanner-main-error-dark in dark.
            TestSupport::saveScreenshot(main, QStringLiteral("WarningBanner-main-%1%2").arg(kind.name, dark ? "-dark" : ""));
        }
    }
    SettingsWindow* settings = app.openSettings();
    ASSERT_TRUE(activate(settings));
    for (bool dark : {false, true}) {
        useAppearance(dark);
        // With the folder message put in for %1, this is the longest description in these tests.
        showWarning(LocalizedText("Error exporting data"),
                    LocalizedText("You are still signed in: the file could not be written (%1).",
                                  {QStringLiteral("cannot create the folder /media/usb/backup")}),
                    WarningType::error);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return settings->warningBanner()->isVisible(); }));
        QApplication::processEvents();
        TestSupport::saveScreenshot(settings, QStringLiteral("WarningBanner-settings%1").arg(dark ? "-dark" : ""));
    }
    // Theme and palette belong to the whole process, so light is restored for the tests that
    // follow.
    useAppearance(false);
}

} // namespace
