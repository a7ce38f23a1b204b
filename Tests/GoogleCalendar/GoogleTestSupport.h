/*
 * Lets the Google calendar tests run coroutines to their end and talk to a fake service. await()
 * drives the event loop until a task is done and passes on its result or its exception, and
 * errorOf() builds on it to hand an expected exception back as a value. GoogleFixture points the
 * settings at its own server, makes managers from replaced dependencies and fills the server, the
 * keychain and the shared event list. A derived fixture calls the base SetUp first, then makes a
 * manager, connects accounts and fetches.
 */
#pragma once

#include "Data/Calendar/Google/GoogleAccountManager.h"
#include "Data/Calendar/Google/GoogleCalendarControl.h"
#include "Data/Calendar/Google/GoogleCalendarError.h"
#include "Data/Calendar/Google/GoogleConfiguration.h"

#include "Arch/BuiltinDependencies.h"
#include "Models/SharedKeys.h"
#include "Platform/Settings/TypedSettings.h"
#include "Support/FakeGoogleCalendarServer.h"
#include "Support/TestEnvironment.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <exception>
#include <optional>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace GoogleTest {

// Runs the task on the event loop to its end; its error is thrown here.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::exception_ptr error;
    // An optional, so that T needs no default constructor; it stays empty when the task throws.
    std::optional<T> result;
    bool done = false;
    // The coroutine reaches the captured locals through the lambda object, so the lambda has a
    // name and lives as long as the wait; a temporary would be gone after the first suspension.
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await task);
        } catch (...) {
            // Kept as an exception_ptr, which preserves the exact type across the event loop;
            // errorOf() relies on that to catch it as E.
            error = std::current_exception();
        }
        // Set last, on both paths, because it ends the wait below and the result or the error must
        // be in place by then.
        done = true;
    };
    auto running = run();
    if (!TestSupport::waitUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("the task did not end");
    // The error is checked before the result is read, since a failed task leaves the optional
    // empty.
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

// An optional cannot hold void, so the task is wrapped in one that returns true and goes through
// the template with T = bool. The inner task is a parameter, not a capture, and so lives in the
// coroutine's own frame.
inline void await(QCoro::Task<void> task, int timeoutMs = 10000)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<bool> {
        co_await inner;
        co_return true;
    };
    await(wrapped(std::move(task)), timeoutMs);
}

// What the task throws, as E; fails the test when it throws nothing or something else.
template <typename E, typename Task>
std::optional<E> errorOf(Task task)
{
    // Handlers are tried in order, so E comes before std::exception, which may be its base. A
    // timeout in await() is a runtime_error and ends up in the second one. ADD_FAILURE does not
    // stop the test, so callers check the optional before they dereference it.
    try {
        await(std::move(task));
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "another error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "no error";
    return std::nullopt;
}

// The time zone is Europe/Berlin whatever offset the texts carry, so "2026-03-11T09:00:00Z" means
// 10:00 there. The iCalUID follows from the id: events with equal ids in two accounts share it as
// well.
inline QJsonObject timedEvent(const QString& id, const QString& start, const QString& end, const QString& summary = QStringLiteral("Meeting"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("iCalUID"), id + QStringLiteral("@google.com")},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("start"), QJsonObject{{QStringLiteral("dateTime"), start}, {QStringLiteral("timeZone"), QStringLiteral("Europe/Berlin")}}},
                       {QStringLiteral("end"), QJsonObject{{QStringLiteral("dateTime"), end}, {QStringLiteral("timeZone"), QStringLiteral("Europe/Berlin")}}}};
}

// The default colour id is the one calendar colour that GoogleFixture gives the server.
inline QJsonObject calendarEntry(const QString& id, const QString& summary, const QString& colorId = QStringLiteral("1"))
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("summary"), summary},
                       {QStringLiteral("colorId"), colorId}, {QStringLiteral("accessRole"), QStringLiteral("owner")}};
}

// A fake service, settings pointing at it, and managers over the in-memory
// keychain, the test's request queue and a movable "now".
class GoogleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& settings = TypedSettings::instance();
        // Written anew for each test, so a test may remove or change a setting.
        settings.setValue(GoogleConfiguration::clientIDKey, QStringLiteral("client-123.apps"));
        settings.setValue(GoogleConfiguration::clientSecretKey, QStringLiteral("client-secret-xyz"));
        settings.setValue(GoogleConfiguration::calendarAPIKey, server.calendarAPI().toString());
        settings.setValue(GoogleConfiguration::tokenEndpointKey, server.tokenEndpoint().toString());
        settings.setValue(GoogleConfiguration::authorizationEndpointKey, server.authorizationEndpoint().toString());
        server.setColors(QJsonObject{
            {QStringLiteral("calendar"), QJsonObject{{QStringLiteral("1"), QJsonObject{{QStringLiteral("background"), QStringLiteral("#ac725e")},
                                                                                        {QStringLiteral("foreground"), QStringLiteral("#1d1d1d")}}}}},
            {QStringLiteral("event"), QJsonObject{}}});
    }

    GoogleAccountManager::Dependencies dependencies()
    {
        GoogleAccountManager::Dependencies deps = GoogleAccountManager::Dependencies::current();
        deps.keychain = keychain;
        // Reads the date at each call, so assigning to *now also moves the clock of managers
        // already made. The lambdas hold this, so a manager must not outlive the fixture.
        deps.now = [this] { return *now; };
        deps.openURL = [this](const QUrl& url) {
            openedURLs.append(url);
            return true;
        };
        // Fixed, so that the bounds of a day or month do not depend on the machine's zone.
        deps.timeZone = QTimeZone("Europe/Berlin");
        return deps;
    }

    std::shared_ptr<GoogleAccountManager> makeManager() { return std::make_shared<GoogleAccountManager>(dependencies()); }

    // An account the service and the keychain both know.
    GoogleAccount connect(GoogleAccountManager& manager, const QString& email, const QString& accessToken)
    {
        GoogleAccount account;
        account.email = email;
        account.accessToken = accessToken;
        // A predictable name that tests can revoke: "tok-b" gives "refresh-tok-b".
        account.refreshToken = QStringLiteral("refresh-") + accessToken;
        // One hour ahead of the fixture's clock, not the real one, so the token is still valid
        // when the test starts.
        account.expiresAt = now->addingTimeInterval(3600);
        account.authState = QByteArrayLiteral("{}");
        server.addAccount(email, accessToken, account.refreshToken);
        await(manager.saveAccount(account));
        return account;
    }

    // Fetches the account's month around `now` and puts its events in the shared list, as a fetch leaves them.
    void publishMonth(GoogleAccountManager& manager, const QString& email)
    {
        // The fetch is finished before the lock is taken, so the lock is not held while the event
        // loop runs. Events are only set, none are removed.
        const auto fetched = await(
            manager.fetchCalendarEventsWithPriority(email, CalendarFetchRange::month(*now), GoogleCalendarRequestPriority::high));
        SharedKey::allEvents().withLock([&](arch::IdentifiedArray<Event>& events) {
            for (const auto& e : fetched)
                events.set(e);
        });
    }

    FakeGoogleCalendarServer server;
    KeychainStore keychain = KeychainStore::inMemory();
    std::shared_ptr<Date> now = std::make_shared<Date>(Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc())));
    QList<QUrl> openedURLs;
};

} // namespace GoogleTest
