#include "SignInAgainFixture.h"

#include "Components/Editor/EditorTextField.h"
#include "Tasks/Editor/EditTaskView.h"

#include <QPlainTextEdit>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace SignInAgain;

namespace {

const QString newPassword = QStringLiteral("secret-pass-2");

class SignInElsewhereTest : public SignInAgainTest {
protected:
    QString uid;

    // What the earlier session left is another computer's: this one holds
    // nothing of the account, nobody is signed in here.
    void anotherComputersAccount()
    {
        earlierSession();
        arch::DependencyScope scope(arch::derivedDependencies(wiring));
        uid = auth->authState->user().id;
        awaitTask(auth->authState->service()->signOut());
        ASSERT_TRUE(awaitTask(data->userDB.deleteAllLocalData()).succeeded());
        const KeychainHelper keychain(keychainStore);
        awaitTask(keychain.deletePassword(uid));
        awaitTask(keychain.deleteRecoveryCode(uid));
    }

    // The password reset mail's link, followed on some computer.
    void resetPassword()
    {
        const auto post = [&](const QString& path, const QJsonObject& body) {
            EmulatorRequest request;
            request.method = QStringLiteral("POST");
            request.path = path;
            request.contentType = QStringLiteral("application/json");
            request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
            return emulator.handle(request).status;
        };
        ASSERT_EQ(post(QStringLiteral("/v1/accounts:sendOobCode"),
                       {{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")}, {QStringLiteral("email"), email}}),
                  200);
        const auto codes = emulator.database().query(
            QStringLiteral("SELECT code FROM oob_codes WHERE email = ? AND request_type = 'PASSWORD_RESET'"), {email});
        ASSERT_FALSE(codes.empty());
        ASSERT_EQ(post(QStringLiteral("/v1/accounts:resetPassword"),
                       {{QStringLiteral("oobCode"), codes[0][0].toString()}, {QStringLiteral("newPassword"), newPassword}}),
                  200);
    }

    // From the first screen to the log-in form; false when the form is not usable.
    bool toTheLogInForm(bool fromTheStart)
    {
        OnboardingView* onboarding = content()->onboardingView();
        if (!onboarding)
            return false;
        if (fromTheStart) {
            if (!TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }))
                return false;
            click(onboarding->primaryButton()); // Start
        }
        if (!TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")); }))
            return false;
        click(shown<QAbstractButton>(onboarding, QStringLiteral("Continue with Email")));
        if (!TestSupport::waitUntil([&] { return shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")); }))
            return false;
        click(shown<QAbstractButton>(onboarding, QStringLiteral("Log-in to account")));
        return TestSupport::waitUntil([&] {
            auto* password = shown<OnboardingField>(onboarding, QStringLiteral("Password"));
            return password && password->isEnabled() && onboarding->primaryButton()
                && onboarding->primaryButton()->isVisible() && onboarding->primaryButton()->isEnabled();
        });
    }
    // Types the address and the password over what the fields hold, and logs in.
    void logIn(const QString& typedPassword)
    {
        OnboardingView* onboarding = content()->onboardingView();
        auto* emailField = shown<OnboardingField>(onboarding, QStringLiteral("Email"));
        auto* passwordField = shown<OnboardingField>(onboarding, QStringLiteral("Password"));
        ASSERT_TRUE(emailField && passwordField);
        emailField->setFocus();
        QTest::keyClick(emailField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(emailField, email);
        QTest::keyClick(emailField, Qt::Key_Return);
        QTest::keyClick(passwordField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(passwordField, typedPassword);
        QTest::keyClick(passwordField, Qt::Key_Return);
    }
    OnboardingField* recoveryCodeField()
    {
        OnboardingField* field = nullptr;
        TestSupport::waitUntil([&] {
            field = shown<OnboardingField>(content()->onboardingView(), QStringLiteral("Recovery Code"));
            return field != nullptr;
        }, 20000);
        return field;
    }
    void pressPrimary()
    {
        OnboardingView* onboarding = content()->onboardingView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
        click(onboarding->primaryButton());
    }
    // The closing stage's "Let's go!", then the two columns.
    void finishOnboarding()
    {
        OnboardingView* onboarding = content()->onboardingView();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return store->state().onboardingState.stage == OnboardingStage::allSet; }, 20000));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->primaryButton() && onboarding->primaryButton()->isVisible(); }));
        click(onboarding->primaryButton());
        expectTheAccountsData();
    }

    bool inboxLists(const QString& title) const
    {
        if (!projectPage())
            return false;
        return listedRow(projectPage(), title).first != nullptr;
    }
    // "New Task" on the inbox page, and a title typed into its editor.
    void addTask(const QString& title)
    {
        auto* newTask = shown<QWidget>(projectPage(), QStringLiteral("New Task"));
        ASSERT_NE(newTask, nullptr);
        click(newTask);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return projectPage()->taskEditor() != nullptr; }));
        QTest::keyClicks(projectPage()->taskEditor()->titleField()->input(), title);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return storedRecords().contains(QStringLiteral("task ") + title); }));
    }

    QJsonObject cloudRecord()
    {
        const auto rows = emulator.database().query(
            QStringLiteral("SELECT fields FROM documents WHERE collection = 'users' AND id = ?"), {uid});
        return rows.empty() ? QJsonObject() : QJsonDocument::fromJson(rows[0][0].toByteArray()).object();
    }
    static QString text(const QJsonObject& fields, const char* key)
    {
        return fields.value(QLatin1String(key)).toObject().value(QStringLiteral("stringValue")).toString();
    }
};

// A log-in after a password reset cannot open the record's copy of the code:
// the user types it. The names set on the other computer stay, here and in
// the cloud. (Whether the old fault shows here depends on the sync reading
// the record before onboarding ends; the flow tests of onboarding catch it
// whatever the order.)
TEST_F(SignInElsewhereTest, ALogInThatAsksForTheRecoveryCodeKeepsTheNamesOfTheRecord)
{
    anotherComputersAccount();
    resetPassword();
    ASSERT_EQ(text(cloudRecord(), "nickname"), "Ada");
    start();
    ASSERT_TRUE(toTheLogInForm(true));
    logIn(newPassword);
    OnboardingField* codeField = recoveryCodeField();
    ASSERT_NE(codeField, nullptr) << "the record's copy of the code is sealed with the old password";
    codeField->setFocus();
    QTest::keyClicks(codeField, code);
    pressPrimary();
    finishOnboarding();

    ASSERT_TRUE(tasks->drain(10000));
    ASSERT_TRUE(awaitTask(documents->flush()));
    const QJsonObject fields = cloudRecord();
    EXPECT_EQ(text(fields, "nickname"), "Ada");
    EXPECT_EQ(text(fields, "userName"), "Ada");
    EXPECT_EQ(text(fields, "email"), email);
    EXPECT_FALSE(text(fields, "recoveryCode").isEmpty()) << "the code, sealed with the new password";
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        const UserInfo local = awaitTask(data->userDB.fetchUserInfo());
        return local.nickname == "Ada" && local.userName == "Ada";
    }, 10000)) << "this computer has the record's names";
}

// Cancel on the code request signs out and goes back to the choice; the
// log-in form came back with only its loader, Go Back and Log In disabled.
TEST_F(SignInElsewhereTest, ACancelledCodeRequestGivesTheLogInFormBack)
{
    anotherComputersAccount();
    resetPassword();
    start();
    ASSERT_TRUE(toTheLogInForm(true));
    logIn(newPassword);
    ASSERT_NE(recoveryCodeField(), nullptr);
    OnboardingView* onboarding = content()->onboardingView();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return onboarding->secondaryButton() && onboarding->secondaryButton()->isVisible(); }));
    click(onboarding->secondaryButton()); // Cancel
    ASSERT_TRUE(toTheLogInForm(false)) << "the log-in form, not its loader: " << shownNames().join(", ").toStdString();
    logIn(newPassword);
    OnboardingField* codeField = recoveryCodeField();
    ASSERT_NE(codeField, nullptr) << "the second log-in asks again";
    codeField->setFocus();
    QTest::keyClicks(codeField, code);
    pressPrimary();
    finishOnboarding();
}

// The password changed on another computer: this one's next request finds
// its session refused. The window stayed on the pages, every new task said
// it could not be saved and edits reached nobody; it now asks to sign in
// again, keeps what waits to be sent and sends it once signed in.
TEST_F(SignInElsewhereTest, ASessionRefusedAfterAPasswordChangeElsewhereAsksToSignInAgainAndKeepsWhatWaits)
{
    earlierSession();
    uid = auth->authState->user().id;
    start();
    expectTheAccountsData();
    emulator.advanceClock(5); // the new password is younger than this session's token
    resetPassword();

    addTask(QStringLiteral("Buy bread")); // its upload finds the session refused
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content()->content() == ContentView::Content::onboarding; }, 20000))
        << "the window asks to sign in again";
    const std::optional<Warning> warning = SharedKey::warning().value();
    EXPECT_TRUE(!warning || warning->title.key != QLatin1String("Error adding task")) << "the task was stored and waits";
    ASSERT_TRUE(tasks->drain(10000));
    EXPECT_TRUE(storedRecords().contains(QStringLiteral("task Buy bread"))) << "kept while it waits to be sent";

    ASSERT_TRUE(toTheLogInForm(true));
    logIn(newPassword);
    finishOnboarding(); // the keychain holds the code
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        awaitTask(documents->flush());
        return emulator.database()
                   .query(QStringLiteral("SELECT COUNT(*) FROM documents WHERE owner = ? AND collection = 'tasks'"), {uid})[0][0]
                   .toInt()
            == 2;
    }, 20000)) << "the waiting task reached the cloud";
}

// Offline, Profile > Sign-out > "Sign Out Anyway", then a log-in of the same
// account in the same run: the pages show the account's data with the task
// that waited for this sign-in.
TEST_F(SignInElsewhereTest, SignedOutAnywayOfflineAndInAgainThePagesShowTheTaskThatWaited)
{
    earlierSession();
    uid = auth->authState->user().id;
    start();
    expectTheAccountsData();
    const int port = emulator.port();
    emulator.stop();
    addTask(QStringLiteral("Buy bread"));

    SettingsWindow* settings = app->openSettings();
    auto* profile = settings->findChild<ProfileView*>();
    ASSERT_NE(profile, nullptr);
    click(profile->signOutButton());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return profile->unsentChangesAlert() && profile->unsentChangesAlert()->isVisible(); }, 20000));
    profile->unsentExportFirstToggle()->setChecked(false);
    click(profile->unsentChangesAlert()->actionButton()); // Sign Out Anyway
    ASSERT_TRUE(TestSupport::waitUntil([&] { return content()->content() == ContentView::Content::onboarding; }, 10000));
    ASSERT_TRUE(tasks->drain(10000));
    EXPECT_TRUE(storedRecords().isEmpty());

    ASSERT_TRUE(emulator.start(port));
    ASSERT_TRUE(toTheLogInForm(true));
    logIn(password);
    finishOnboarding();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return inboxLists(QStringLiteral("Buy bread")); }, 20000))
        << "the inbox lists the task that waited: " << shownNames().join(", ").toStdString();
    EXPECT_TRUE(inboxLists(QStringLiteral("Water the plants")));
}

} // namespace
