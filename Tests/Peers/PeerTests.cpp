// The official JavaScript SDK and our account client meet over the emulator:
// an account made by one is signed in to by the other.
#include "PeerRunner.h"

#include "Utilities/AwaitTask.h"

#include "cloud-emulator/CloudEmulator.h"
#include "Platform/Auth/AuthService.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

class PeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto why = Peers::prepare())
            GTEST_SKIP() << "peer check skipped: " << why->toStdString();
        ASSERT_TRUE(emulator.start(0));
        environment.insert("FIREBASE_AUTH_EMULATOR_HOST", emulator.hostAndPort());
        environment.insert("GCLOUD_PROJECT", emulator.options().projectId);
    }

    Peers::Result js(const QStringList& arguments) { return Peers::run("auth-email-password.mjs", arguments, environment); }

    CloudEmulator emulator;
    QProcessEnvironment environment;
};

TEST_F(PeerTest, AnAccountMadeByTheJavaScriptSdkSignsInWithOurClientAndBack)
{
    AuthService client(AuthConfiguration::emulator(emulator.hostAndPort()), AuthSessionStore::inMemory());

    // The SDK signs up; we sign in.
    const Peers::Result signUp = js({"signUp", "peer-js@example.com", "secret123"});
    ASSERT_EQ(signUp.exitCode, 0) << signUp.errors.toStdString() << signUp.output.toStdString();
    const QJsonObject made = signUp.json();
    EXPECT_EQ(made.value("email").toString(), "peer-js@example.com");
    EXPECT_TRUE(made.value("refreshed").toBool());
    const AuthDataResult signedIn = awaitTask(client.signIn(QString("peer-js@example.com"), QString("secret123")));
    EXPECT_EQ(signedIn.user.uid, made.value("uid").toString());
    awaitTask(client.signOut());

    // We sign up; the SDK signs in, and hears a wrong password as the service says it.
    const AuthDataResult ourAccount = awaitTask(client.createUser("peer-ours@example.com", "secret456"));
    const Peers::Result back = js({"signIn", "peer-ours@example.com", "secret456"});
    ASSERT_EQ(back.exitCode, 0) << back.errors.toStdString() << back.output.toStdString();
    EXPECT_EQ(back.json().value("uid").toString(), ourAccount.user.uid);
    EXPECT_EQ(back.json().value("providers").toArray().first().toString(), "password");
    const Peers::Result wrong = js({"wrongPassword", "peer-ours@example.com", "not-it"});
    EXPECT_EQ(wrong.json().value("error").toString(), "auth/wrong-password") << wrong.output.toStdString();
}

} // namespace
