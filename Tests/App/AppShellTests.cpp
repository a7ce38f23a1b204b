/*
 * Runs the application shell with real widgets and local sockets: windows over one store,
 * quitting, a second start handing its URLs to the first, URL routing and the placing of the
 * settings window. The window tests build a VelbinApp over a prepared store, open windows through
 * it and act by key, action or URL. Results that may arrive through the event loop are awaited, so
 * a slow one does not fail at once. The task link test also sets values in SharedKey, which live
 * outside the app object, and therefore puts them in a known state before it checks them.
 */
#include "App/SettingsWindow.h"
#include "App/SingleInstance.h"
#include "App/TaskLinkHandler.h"
#include "App/VelbinApp.h"
#include "Arch/BackgroundTasks.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/ContentView.h"
#include "Models/SharedKeys.h"
#include "Notifications/NotificationManager.h"
#include "Notifications/TaskLink.h"
#include "QuietRootStore.h"
#include "Support/TestEnvironment.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(AppShell, WindowsHaveTheirSizesAndShareOneStore)
{
    VelbinApp app(quietRootStore());
    AppWindow* first = app.openMainWindow();
    AppWindow* second = app.openMainWindow();
    EXPECT_EQ(first->minimumSize(), QSize(AppWindow::minimumWidth, AppWindow::minimumHeight));
    // A widget's resize is held to its minimum size, so this request must end at no less than the
    // minimum in either direction.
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
    // Addresses are compared, not values: two stores with equal contents would pass a comparison
    // by value, while only a view on the app's own state has the same address.
    EXPECT_EQ(&first->contentView()->store().state(), &app.store().state());
    EXPECT_EQ(&second->contentView()->store().state(), &app.store().state());
    TestSupport::saveScreenshot(first, QStringLiteral("MainWindow-onboarding"));

    // A profile action in the settings window reaches the root through the
    // detail column's settings: the root re-reads the sign-in state.
    settings->settingsView()->store().send(SettingsFeature::ProfileAction{ProfileFeature::UpdateUserStrings{}});
    // The settings view works on a part nested inside the root's state, not on a copy, which is
    // how its actions and changes are seen by the root.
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
    EXPECT_EQ(main->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // A shortcut set on an action works only once the action belongs to a widget, so having the
    // right key sequence is not enough. The trigger below bypasses the keyboard, which leaves this
    // line to cover that link.
    EXPECT_TRUE(main->actions().contains(main->quitAction()));
    main->quitAction()->trigger();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.mainWindows().isEmpty() && !app.settingsWindow(); }));
}

// A sheet over the main window blocks the window's shortcuts; Ctrl+Q pressed
// in the sheet still ends the program.
TEST(AppShell, CtrlQInASheetClosesEveryWindow)
{
    VelbinApp app(quietRootStore());
    AppWindow* main = app.openMainWindow();
    main->show();
    auto* sheet = new QDialog(main, Qt::Sheet);
    // The sheet is made with new and deletes itself when it closes, so closing it is also what
    // frees it before its parent goes.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->activateWindow();
    // Qt matches shortcuts against the active window, so the key press has to wait until the sheet
    // has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.mainWindows().isEmpty(); }));
}

TEST(AppShell, SecondStartHandsItsUrlToTheFirst)
{
    const QString socket = TestSupport::testRoot() + QStringLiteral("/velbin-test.socket");
    SingleInstance first(socket);
    ASSERT_TRUE(first.start({}));
    // The spy must be listening before the second instance starts, or the handed-over URLs could
    // be announced unrecorded.
    QSignalSpy activated(&first, &SingleInstance::activated);

    const QUrl redirect(QStringLiteral("com.velbin:/oauth2redirect?code=abc&state=xyz"));
    // Of the four arguments only the redirect is kept: the program name, the option and the plain
    // path are not taken for URLs.
    const QList<QUrl> urls = SingleInstance::urlsFromArguments(
        {QStringLiteral("velbin"), QStringLiteral("--verbose"), QStringLiteral("/not/a/url"), redirect.toString()});
    EXPECT_EQ(urls, QList<QUrl>{redirect});

    SingleInstance second(socket);
    EXPECT_FALSE(second.start(urls)); // handed over: this start ends
    // Both instances live in this one process, so the first can answer only while the event loop
    // runs. The wait also counts only signals emitted after it begins, so the hand-over must not
    // need the first instance to have reacted before start() returns.
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.first().first().value<QList<QUrl>>(), QList<QUrl>{redirect});
}

TEST(AppShell, WithoutARuntimeFolderTheSocketLivesInAPrivateFolderOfItsOwn)
{
    const QString temp = TestSupport::testRoot();
    const QString uid = QString::number(getuid());
    // With a runtime folder the user's id goes into the file name; without one it names a
    // subfolder of the temporary folder. For id 1000 that gives /run/user/7/velbin-1000.socket in
    // the first case and velbin-1000/velbin.socket under the temporary folder in the second.
    EXPECT_EQ(SingleInstance::socketPathIn(QStringLiteral("/run/user/7"), temp), "/run/user/7/velbin-" + uid + ".socket");
    const QString path = SingleInstance::socketPathIn(QString(), temp);
    EXPECT_EQ(path, temp + "/velbin-" + uid + "/velbin.socket");

    SingleInstance first(path);
    ASSERT_TRUE(first.start({}));
    EXPECT_TRUE(first.isPrimary());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &info), 0);
    // The mask drops the file type bits that stat reports along with the permissions; 0700 leaves
    // the folder open to its owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(AppShell, ASocketFolderThatIsNotTheUsersOwnIsUsedForNeitherListeningNorHandingOver)
{
    const QString root = TestSupport::testRoot();
    struct Case {
        const char* name;
        QString folder;
    };
    QList<Case> cases;
    // A link: whoever owns what it points to decides who listens.
    QDir().mkpath(root + QStringLiteral("/elsewhere"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/elsewhere"), root + QStringLiteral("/linked")));
    cases.append({"a link to a folder", root + QStringLiteral("/linked")});
    // Another user's folder (only a privileged test run can make one).
    const QString theirs = root + QStringLiteral("/theirs");
    QDir().mkpath(theirs);
    // Giving a folder away needs privileges. When chown fails the case is left out, and an
    // ordinary run checks the link only.
    if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) == 0)
        cases.append({"another user's folder", theirs});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString socket = c.folder + QStringLiteral("/velbin.socket");
        SingleInstance first(socket);
        // start() still returns true, so the program runs on as usual, but without being the
        // primary instance: nothing listens and nothing is handed over.
        EXPECT_TRUE(first.start({}));
        EXPECT_FALSE(first.isPrimary()) << "no listener there";
        // For the link case this looks through the link, so it also shows that no socket was made
        // in the folder it points to.
        EXPECT_FALSE(QFileInfo::exists(socket));
    }
}

TEST(AppShell, MessagesOtherThanAListOfUrlsAreRefused)
{
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode({QUrl(QStringLiteral("com.velbin:/x"))})),
              std::optional<QList<QUrl>>(QList<QUrl>{QUrl(QStringLiteral("com.velbin:/x"))}));
    // Each entry fails at a different stage: no content, no JSON, an object instead of a list,
    // numbers instead of strings, a string without a scheme, and a well-formed URL whose scheme is
    // not accepted.
    for (const char* junk : {"", "not json", "{\"a\":1}", "[1,2]", "[\"no scheme\"]", "[\"file:///etc/passwd\"]"}) {
        SCOPED_TRACE(junk);
        EXPECT_FALSE(SingleInstance::decode(QByteArray(junk)).has_value());
    }
    EXPECT_FALSE(SingleInstance::decode(QByteArray(SingleInstance::maxMessageBytes + 1, ' ')).has_value());
}

// A URL whose fragment holds a bare "#" is kept in the form it would be sent on in, so
// it reads the same when handed on again.
TEST(AppShell, AHandedOnUrlReadsTheSameOnceSentAgain)
{
    const QByteArray message = R"(["com.velbin:/oauth2redirect#a##b?state=&code=%00","https:le.com"])";
    const std::optional<QList<QUrl>> urls = SingleInstance::decode(message);
    ASSERT_TRUE(urls);
    ASSERT_EQ(urls->size(), 2);
    // The optionals are compared whole, so a second decode that refused the message would fail
    // here just as a changed URL would.
    EXPECT_EQ(SingleInstance::decode(SingleInstance::encode(*urls)), urls);
}

TEST(AppShell, OpenedUrlsGoOnlyToTheHandlerThatTakesThem)
{
    VelbinApp app(quietRootStore());
    QList<QUrl> google;
    QList<QUrl> other;
    // The order of registration matters: this handler comes first and claims the redirect, which
    // must end the search. The second handler declines whatever it gets, so its list shows exactly
    // which URLs got past the first.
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
    // Both handlers decline this one, so openUrl reports false; the second list then holds this
    // URL and not the redirect.
    EXPECT_FALSE(window->contentView()->openUrl(QUrl(QStringLiteral("https://example.com/elsewhere"))));
    EXPECT_EQ(google.size(), 1);
    EXPECT_EQ(other, QList<QUrl>{QUrl(QStringLiteral("https://example.com/elsewhere"))});
}

// A reminder's click starts the program with its task's link.
TEST(AppShell, ATaskLinkOpensTodayAtTheTaskAndNothingElseIsTakenForOne)
{
    VelbinApp app(quietRootStore());
    app.addUrlHandler([&app](const QUrl& url) { return openTaskLink(app, url); });
    AppWindow* window = app.openMainWindow();
    auto task = [](const QString& id) {
        TaskDo t;
        t.id = id;
        t.title = QStringLiteral("Pay rent");
        return t;
    };
    // The second id would break a link that put it in unescaped: "a&id=b c" would read as two
    // query entries, one with the id "a" and one with "b c".
    SharedKey::allTasks().set(arch::IdentifiedArray<TaskDo>{task(QStringLiteral("6F1C-A")), task(QStringLiteral("a&id=b c"))});
    struct Case {
        const char* name;
        QUrl url;
        std::optional<QString> task;
    };
    const Case cases[] = {
        {"a task", TaskLink::forTask(QStringLiteral("6F1C-A")), QStringLiteral("6F1C-A")},
        {"an id that needs escaping", TaskLink::forTask(QStringLiteral("a&id=b c")), QStringLiteral("a&id=b c")},
        {"the sign-in redirect", QUrl(QStringLiteral("com.velbin:/oauth2redirect?code=1")), std::nullopt},
        {"no id", QUrl(QStringLiteral("com.velbin:/task")), std::nullopt},
        {"another scheme", QUrl(QStringLiteral("https://velbin.app/task?id=6F1C-A")), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Page and selection are reset to values no link here would produce. A link that is taken
        // must change both, and one that is refused must leave the planner and OTHER in place, so
        // neither outcome can be inherited from the previous case.
        SharedKey::selectedPage().set(Panel::planner());
        SharedKey::selectedTasks().set({QStringLiteral("OTHER")});
        EXPECT_EQ(window->contentView()->openUrl(c.url), c.task.has_value());
        EXPECT_EQ(SharedKey::selectedPage().value(), c.task ? Panel::today() : Panel::planner());
        EXPECT_EQ(SharedKey::selectedTasks().value(), QStringList{c.task.value_or(QStringLiteral("OTHER"))});
    }

    // Started by the link, before the store's load has brought the task.
    SharedKey::selectedTasks().set({});
    // The link is taken although no such task exists yet. The selection stays empty until a task
    // with that id is added, and only then names it.
    EXPECT_TRUE(window->contentView()->openUrl(TaskLink::forTask(QStringLiteral("LATE"))));
    EXPECT_TRUE(SharedKey::selectedTasks().value().isEmpty());
    SharedKey::allTasks().withLock([&](arch::IdentifiedArray<TaskDo>& tasks) { tasks.appendIfAbsent(task(QStringLiteral("LATE"))); });
    ASSERT_TRUE(TestSupport::waitUntil([] { return SharedKey::selectedTasks().value() == QStringList{"LATE"}; }));
}

// The settings open over the main window in use, wholly on its screen, wherever that window is.
TEST(AppShell, SettingsOpenOverTheMainWindowAndOnItsScreen)
{
    VelbinApp app(quietRootStore());
    AppWindow* main = app.openMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    const QRect room = main->screen()->availableGeometry();
    // Leaves about 300 pixels of the window on the screen, so settings simply centred over it
    // could run past the right edge.
    main->move(room.right() - 300, room.top() + 40); // mostly past the screen's right edge
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 20000));
    SettingsWindow* settings = app.openSettings();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    // Read after the window is exposed, and with its frame, since the title bar and borders must
    // fit on the screen too.
    const QRect frame = settings->frameGeometry();
    // Its top left on the screen, and as much of it as the screen holds.
    EXPECT_TRUE(room.contains(frame.topLeft())) << "settings at " << frame.x() << "," << frame.y();
    // QRect::right() is the last pixel inside, hence the + 1. On a screen area 1920 wide from x =
    // 0, a frame 600 wide must start at 1919 + 1 - 600 = 1320, which ends it at 1919. The max
    // keeps the left edge visible when the frame is wider than the area.
    EXPECT_EQ(frame.left(), std::max(room.left(), room.right() + 1 - frame.width()))
        << "as near the main window as the screen allows";
    EXPECT_LE(frame.bottom(), room.bottom());
    // Centres are whole pixels, so odd and even heights can differ by one through rounding.
    EXPECT_NEAR(frame.center().y(), main->frameGeometry().center().y(), 1) << "centred over the main window";
}

// Pressed anywhere in the main window, Ctrl+, opens the one settings window.
TEST(AppShell, ControlCommaOpensSettings)
{
    // Values and scope are declared before the app, so they are in force when it is built and,
    // destroyed in reverse order, outlast it.
    const arch::DependencyValues values = notificationsInMemory();
    const arch::DependencyScope scope(values);
    VelbinApp app(twoColumnsStore());
    AppWindow* main = app.openMainWindow();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return main->contentView()->content() == ContentView::Content::twoColumns; }));
    main->raise();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, 20000));
    // The key goes to the widget with the focus, as a real press would; the window itself stands
    // in when no widget has it.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(main),
                    Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return app.settingsWindow() && app.settingsWindow()->isVisible(); }));
}

} // namespace
