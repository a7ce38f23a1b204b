#include "App/SingleInstance.h"
#include "App/VelbinApp.h"
#include "Arch/BackgroundTasks.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/ContentView.h"
#include "QuietRootStore.h"
#include "Support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(AppShell, WindowsHaveTheirSizesAndShareOneStore)
{
    VelbinApp app(quietRootStore());
    AppWindow* first = app.openMainWindow();
    AppWindow* second = app.openMainWindow();
    EXPECT_EQ(first->minimumSize(), QSize(AppWindow::minimumWidth, AppWindow::minimumHeight));
    first->resize(400, 300);
    EXPECT_GE(first->width(), AppWindow::minimumWidth);
    EXPECT_GE(first->height(), AppWindow::minimumHeight);

    SettingsWindow* settings = app.openSettings();
    EXPECT_EQ(settings->size(), QSize(SettingsWindow::fixedWidth, SettingsWindow::fixedHeight));
    EXPECT_EQ(settings->minimumSize(), settings->maximumSize()); // no resizing
    EXPECT_EQ(app.openSettings(), settings); // raised, not a second one
    EXPECT_EQ(settings->settingsView()->selectedButton(), QStringLiteral("Profile"));

    // Both windows show the state of the one store: the loader, then onboarding.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return first->contentView()->content() == ContentView::Content::onboarding
            && second->contentView()->content() == ContentView::Content::onboarding;
    }));
    EXPECT_EQ(&first->contentView()->store().state(), &app.store().state());
    EXPECT_EQ(&second->contentView()->store().state(), &app.store().state());
    TestSupport::saveScreenshot(first, QStringLiteral("MainWindow-onboarding"));

    // A profile action in the settings window reaches the root through the
    // detail column's settings: the root re-reads the sign-in state.
    settings->settingsView()->store().send(SettingsFeature::ProfileAction{ProfileFeature::UpdateUserStrings{}});
    EXPECT_EQ(&settings->settingsView()->store().state(), &app.store().state().detailColumnState.settingsState);
    first->close();
    second->close();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.mainWindows().isEmpty(); }));
    EXPECT_TRUE(app.settingsWindow()); // the settings window keeps the store alive
    AppWindow* later = app.openMainWindow();
    EXPECT_EQ(&later->contentView()->store().state(), &app.store().state());
}

// The quit shortcut closes every window (the settings window too), which is what ends the program.
TEST(AppShell, QuitClosesEveryWindow)
{
    VelbinApp app(quietRootStore());
    AppWindow* main = app.openMainWindow();
    app.openSettings();
    ASSERT_TRUE(main->quitAction());
    EXPECT_EQ(main->quitAction()->shortcut(), QKeySequence(QKeySequence::Quit));
    EXPECT_TRUE(main->actions().contains(main->quitAction()));
    main->quitAction()->trigger();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.mainWindows().isEmpty() && !app.settingsWindow(); }));
}

TEST(AppShell, SecondStartHandsItsUrlToTheFirst)
{
    const QString socket = TestSupport::testRoot() + QStringLiteral("/velbin-test.socket");
    SingleInstance first(socket);
    ASSERT_TRUE(first.start({}));
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QUrl redirect(QStringLiteral("com.velbin:/oauth2redirect?code=abc&state=xyz"));
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {QStringLiteral("velbin"), QStringLiteral("--verbose"), QStringLiteral("/not/a/url"), redirect.toString()});
    EXPECT_EQ(urls, QList<QUrl>{redirect});

    SingleInstance second(socket);
    EXPECT_FALSE(second.start(urls)); // handed over: this start ends
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), QList<QUrl>{redirect});
}

TEST(AppShell, MessagesOtherThanAListOfUrlsAreRefused)
{
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({QUrl(QStringLiteral("com.velbin:/x"))})),
              std::optional<QList<QUrl>>(QList<QUrl>{QUrl(QStringLiteral("com.velbin:/x"))}));
    for (const char* junk : {"", "not json", "{\"a\":1}", "[1,2]", "[\"no scheme\"]", "[\"file:///etc/passwd\"]"}) {
        SCOPED_TRACE(junk);
        EXPECT_FALSE(SingleInstance::decode(QByteArray(junk)).has_value());
    }
    EXPECT_FALSE(SingleInstance::decode(QByteArray(SingleInstance::maxMessageBytes + 1, ' ')).has_value());
}

TEST(AppShell, OpenedUrlsGoOnlyToTheHandlerThatTakesThem)
{
    VelbinApp app(quietRootStore());
    QList<QUrl> google;
    QList<QUrl> other;
    app.addUrlHandler([&](const QUrl& url) {
        if (url.scheme() != QStringLiteral("com.velbin") || url.path() != QStringLiteral("/oauth2redirect"))
            return false;
        google.append(url);
        return true;
    });
    app.addUrlHandler([&](const QUrl& url) {
        other.append(url);
        return false;
    });
    AppWindow* window = app.openMainWindow();
    EXPECT_TRUE(window->contentView()->openUrl(QUrl(QStringLiteral("com.velbin:/oauth2redirect?code=1"))));
    EXPECT_FALSE(window->contentView()->openUrl(QUrl(QStringLiteral("https://example.com/elsewhere"))));
    EXPECT_EQ(google.size(), 1);
    EXPECT_EQ(other, QList<QUrl>{QUrl(QStringLiteral("https://example.com/elsewhere"))});
}

} // namespace
