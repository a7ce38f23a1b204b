#include "UnreadableKeychainFixture.h"

#include <gtest/gtest.h>


using namespace UnreadableKeychain;

namespace {

// A locked keychain at start: the page says so and why, nothing is deleted;
// once it opens and the secret service appears, the user is signed in with every task.
TEST_F(UnreadableKeychainTest, ALockedKeychainDeletesNothingAndSignsInOnceReadable)
{
    auto locked = std::make_shared<bool>(false);
    const KeychainStore keychain = lockableKeychain(locked);
    signUpKeptIn(keychain);
    *locked = true; // the next start finds the keychain locked

    arch::Store<AppFeature> store = rootStore(clientOver(keychain), false);
    auto view = std::make_unique<ContentView>(store);
    view->resize(1000, 600);
    view->show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->content() == ContentView::Content::accountUnavailable; }));
    ASSERT_TRUE(view->accountUnavailableReason());
    EXPECT_TRUE(view->accountUnavailableReason()->text().contains(QStringLiteral("the collection is locked")))
        << view->accountUnavailableReason()->text().toStdString();
    ASSERT_TRUE(SharedKey::warning().value().has_value());
    EXPECT_EQ(SharedKey::warning().value()->title.key, QStringLiteral("The keychain could not be opened"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->retryReadingAccountButton()->isVisible(); }));
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::processEvents(); // the page's layout runs before the picture
    EXPECT_TRUE(view->retryReadingAccountButton()->geometry().top() > 100) << "the page is laid out";
    TestSupport::saveScreenshot(view.get(), QStringLiteral("MainWindow-accountUnavailable"));
    ASSERT_TRUE(tasks->drain());
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);

    // "Try Again" while still locked: the same page, still nothing deleted.
    const int reads = calls->size();
    QTest::mouseClick(view->retryReadingAccountButton(), Qt::LeftButton);
    ASSERT_TRUE(tasks->drain());
    EXPECT_EQ(view->content(), ContentView::Content::accountUnavailable);
    EXPECT_EQ(calls->size(), reads);
    EXPECT_EQ(storedTaskIDs(), taskIDs);

    // The two columns need services this test does not stand up: the window goes first.
    view.reset();
    *locked = false;
    secretServiceAppears.start(0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return calls->contains(QStringLiteral("startSync")); }));
    EXPECT_TRUE(store.state().onboardingComplete);
    ASSERT_TRUE(store.state().authState);
    EXPECT_TRUE(isSignedIn(*store.state().authState));
    EXPECT_EQ(ContentView::contentFor(store.state()), ContentView::Content::twoColumns);
    ASSERT_TRUE(tasks->drain());
    EXPECT_EQ(store.state().authState->user.email, QStringLiteral("ada@example.com"));
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);
}

// The live keychain over a session bus that does not exist: nothing is
// deleted, the page tells why, and with no bus to watch nothing loops.
TEST_F(UnreadableKeychainTest, NoSessionBusDeletesNothing)
{
    // Before the keychain's first connection in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velbin-test-bus");
    arch::Store<AppFeature> store = rootStore(clientOver(KeychainStore::secretService()), true);
    ContentView view(store);
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view.content() == ContentView::Content::accountUnavailable; }));
    EXPECT_FALSE(view.accountUnavailableReason()->text().isEmpty());
    ASSERT_TRUE(tasks->drain());
    EXPECT_FALSE(calls->contains(QStringLiteral("deleteAllLocalData")));
    EXPECT_EQ(storedTaskIDs(), taskIDs);
}

} // namespace
