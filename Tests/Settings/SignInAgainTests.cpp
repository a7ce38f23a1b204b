/*
 * Runs one account through a whole cycle in a single process: signed in, signed out on the Profile
 * page, and logged in again through the onboarding form. The same checks of pages and store file
 * are made before and after, with an empty store file required in between. Each step waits for the
 * state that the next click needs, so the order of the waits matters.
 */
#include "SignInAgainFixture.h"

#include <gtest/gtest.h>

using namespace SignInAgain;

namespace {

TEST_F(SignInAgainTest, AfterSigningOutAndInAgainThePagesShowTheAccountsDataFromTheStore)
{
    earlierSession();
    start();
    {
        // The same check runs twice in this test; the trace tells in which session it failed, and
        // the block ends it before the sign-out.
        SCOPED_TRACE("signed in at the start");
        expectTheAccountsData();
    }
    // Listed in the sorted order that storedRecords returns.
    const QStringList stored{"area Home", "project Garden", "task Water the plants"};
    ASSERT_EQ(storedRecords(), stored);
    // The task open in its editor as the user signs out.
    const auto [list, row] = listedRow(projectPage(), QStringLiteral("Water the plants"));
    ASSERT_NE(list, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 60, row.center().y()));
    // The editor must really be open before the sign-out, or the check at the end that it is gone
    // would prove nothing.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage()->taskEditor() != nullptr; }));

    // Profile > Sign-out: onboarding, and nothing of the account left on this computer.
    SettingsWindow* settings = app->openSettings();
    auto* profile = settings->findChild<ProfileView*>();
    ASSERT_NE(profile, nullptr);
    click(profile->signOutButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content()->content() == ContentView::Content::onboarding; }, 10000));
    // The file is read only after the background work has ended, so a wipe still running there
    // cannot make the next check fail.
    ASSERT_TRUE(tasks->drain(10000));
    EXPECT_TRUE(storedRecords().isEmpty());

    // Log in again on the e-mail form, typing as the user does.
    OnboardingView* onboarding = content()->onboardingView();
    ASSERT_NE(onboarding, nullptr);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
    click(onboarding->primaryButton()); // Start
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")); }));
    click(shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")); }));
    click(shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")));
    // Once the password field is visible the form is on screen, so both fields can be looked up
    // without a further wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return shown<OnboardingField>(onboarding, QStringLiteral("Password")); }));
    auto* emailField = shown<OnboardingField>(onboarding, QStringLiteral("Email"));
    auto* passwordField = shown<OnboardingField>(onboarding, QStringLiteral("Password"));
    ASSERT_NE(emailField, nullptr);
    emailField->setFocus();
    QTest::keyClicks(emailField, email);
    QTest::keyClick(emailField, Qt::Key_Return);
    QTest::keyClicks(passwordField, password);
    // Return in the password field submits the form; no button is clicked for it.
    QTest::keyClick(passwordField, Qt::Key_Return);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->state().onboardingState.stage == OnboardingStage::allSet; }, 20000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
    click(onboarding->primaryButton()); // Let's go!

    SCOPED_TRACE("signed in again");
    expectTheAccountsData();
    EXPECT_EQ(projectPage()->taskEditor(), nullptr) << "the editor of the session signed out of is still open";
    // The selection is held under a shared key and not by the page, so it is checked apart from
    // the editor.
    EXPECT_TRUE(SharedKey::selectedTasks()->isEmpty());
    // The pages can show the data before all of it is in the file, so the file is opened and read
    // anew until it matches.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return storedRecords() == stored; }, 10000))
        << storedRecords().join(", ").toStdString();
}

} // namespace
