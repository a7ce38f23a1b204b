/*
 * Supplies navigation tests with a fixed clock, ready-made sign-in states and in-memory
 * replacements for the account, services, defaults and task queue. A test sets the shared values
 * in the struct, and install() registers closures that hold the same pointers. The root's calls
 * therefore read whatever the test last set, even after installation, and leave their traces where
 * the test can look them up. Copying the struct copies pointers only, so each copy still drives
 * the same state.
 */
#pragma once

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Arch/Dependencies.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Utilities/UserDefaultsManager.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <utility>

namespace NavigationTest {

// 2026-03-10 09:00 UTC, a Tuesday.
inline Date fixedNow() { return Date::fromQDateTime(QDateTime(QDate(2026, 3, 10), QTime(9, 0), QTimeZone::utc())); }

// The base that accountWithoutRecoveryCode() alters. The user's email is copied from the state's,
// so the state's must be assigned first for the two to agree.
inline AuthState signedIn()
{
    AuthState state;
    state.authenticationState = AuthenticationState::authenticated;
    state.email = QStringLiteral("ada@example.com");
    state.recoveryCode = QStringLiteral("RECOVERY");
    state.user.id = QStringLiteral("uid-1");
    state.user.email = state.email;
    state.user.memberSince = fixedNow();
    return state;
}

// The account is signed in with the service, but the recovery code is not in
// the keychain: not signed in.
inline AuthState accountWithoutRecoveryCode()
{
    AuthState state = signedIn();
    state.authenticationState = AuthenticationState::unauthenticated;
    // Only the state and the code differ from signedIn(); the email and user details stay filled
    // in.
    state.recoveryCode.reset();
    return state;
}

// The kept session could not be read (the keychain failed).
inline AuthState accountUnavailable()
{
    AuthState state;
    state.authenticationState = AuthenticationState::unavailable;
    state.errorMessage = QStringLiteral("Keychain error (status 2): the collection is locked");
    state.user.memberSince = fixedNow();
    return state;
}

// Leaves authenticationState at the default AuthState gives it and sets just the date. Fakes
// starts from this state until a test assigns another.
inline AuthState signedOut()
{
    AuthState state;
    state.user.memberSince = fixedNow();
    return state;
}

// Stand-ins of the services the root reaches, recording each call.
struct Fakes {
    // One list serves both account() and services(), so the order of calls across the two can be
    // compared.
    std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
    std::shared_ptr<AuthState> authState = std::make_shared<AuthState>(signedOut());
    std::shared_ptr<bool> listening = std::make_shared<bool>(false);
    // The account service refused the kept session (the next ask says so once).
    std::shared_ptr<bool> sessionRefused = std::make_shared<bool>(false);
    // Whether the secret service shows up on the bus when the root waits for it.
    std::shared_ptr<bool> secretServiceAppears = std::make_shared<bool>(false);
    // Empty means the account reports no creation date; the cloud record below works the same way,
    // while an empty stored summary makes its fetch throw.
    std::shared_ptr<std::optional<Date>> accountCreated = std::make_shared<std::optional<Date>>();
    std::shared_ptr<std::optional<UserInfo>> cloudRecord = std::make_shared<std::optional<UserInfo>>();
    std::shared_ptr<std::optional<DaySummary>> storedSummary = std::make_shared<std::optional<DaySummary>>();
    std::shared_ptr<bool> petStoreFails = std::make_shared<bool>(false);
    std::shared_ptr<QHash<UserDefaultsKeys, QVariant>> defaults = std::make_shared<QHash<UserDefaultsKeys, QVariant>>();
    std::shared_ptr<arch::BackgroundTasks> tasks = std::make_shared<arch::BackgroundTasks>();

    RootAccount account() const
    {
        // Local copies of the pointers let the closures capture them by value. Capturing `this`
        // instead would tie them to this Fakes object, which may be gone when the root calls them.
        auto calls = this->calls;
        auto listening = this->listening;
        auto authState = this->authState;
        auto created = accountCreated;
        // The callables are matched by position, so their order here must follow what RootAccount
        // expects.
        return RootAccount{
            [listening] { return *listening; },
            [calls, listening]() -> QCoro::Task<> {
                calls->append(QStringLiteral("addStateListener"));
                *listening = true;
                co_return;
            },
            // Copies: QCoro moves from an lvalue handed to co_return.
            [authState]() -> QCoro::Task<AuthState> { co_return AuthState(*authState); },
            [created]() -> QCoro::Task<std::optional<Date>> { co_return std::optional<Date>(*created); },
            [refused = sessionRefused]() { return std::exchange(*refused, false); },
            [calls, appears = secretServiceAppears]() -> QCoro::Task<bool> {
                calls->append(QStringLiteral("secretServiceAppeared"));
                co_return bool(*appears);
            },
        };
    }

    RootServices services() const
    {
        auto calls = this->calls;
        RootServices s;
        // Builds a service that does nothing but log its name. The entry is added when the service
        // is called, not when record() runs.
        auto record = [calls](QString name) -> std::function<QCoro::Task<>()> {
            return [calls, name]() -> QCoro::Task<> {
                calls->append(name);
                co_return;
            };
        };
        s.startSync = record(QStringLiteral("startSync"));
        s.markLocalSyncFinished = [calls] { calls->append(QStringLiteral("markLocalSyncFinished")); };
        // The call is logged before the failure, so a failed check still shows up in the list.
        // Because the body is a coroutine, the exception is kept in the task and reaches whoever
        // awaits it.
        s.checkForPetStore = [calls, fails = petStoreFails]() -> QCoro::Task<> {
            calls->append(QStringLiteral("checkForPetStore"));
            if (*fails)
                throw std::runtime_error("store closed");
            co_return;
        };
        s.deleteAllLocalData = record(QStringLiteral("deleteAllLocalData"));
        s.fetchCloudUserInfo = [calls, cloud = cloudRecord]() -> QCoro::Task<std::optional<UserInfo>> {
            calls->append(QStringLiteral("fetchCloudUserInfo"));
            co_return std::optional<UserInfo>(*cloud);
        };
        s.updateUserInfo = [calls](UserInfo user) -> QCoro::Task<> {
            // The date is part of the entry: for fixedNow() it begins "updateUserInfo
            // 2026-03-10T09:00:00", so looking for the bare name as a whole entry finds nothing.
            calls->append(QStringLiteral("updateUserInfo ") + user.memberSince.toQDateTime(QTimeZone::utc()).toString(Qt::ISODate));
            co_return;
        };
        s.fetchDaySummary = [calls, stored = storedSummary]() -> QCoro::Task<DaySummary> {
            calls->append(QStringLiteral("fetchDaySummary"));
            // The first star reaches the optional, the second its summary; the test for a value
            // must come before the double dereference.
            if (!*stored)
                throw std::runtime_error("no summary");
            co_return DaySummary(**stored);
        };
        s.generateDaySummary = record(QStringLiteral("generateDaySummary"));
        s.updateBadges = record(QStringLiteral("updateBadges"));
        return s;
    }

    UserDefaultsManager userDefaults() const
    {
        auto map = defaults;
        UserDefaultsManager m;
        // Saving nullopt erases the key, so a later retrieveValue gives nullopt, just as after
        // removeValue.
        m.saveValue = [map](UserDefaultsKeys key, std::optional<QVariant> value) {
            if (value)
                map->insert(key, *value);
            else
                map->remove(key);
        };
        m.retrieveValue = [map](UserDefaultsKeys key) -> std::optional<QVariant> {
            // Asking the map directly for an absent key would give an invalid QVariant wrapped in
            // a filled optional, which a caller could take for a stored value.
            if (!map->contains(key))
                return std::nullopt;
            return map->value(key);
        };
        m.removeValue = [map](UserDefaultsKeys key) { map->remove(key); };
        return m;
    }

    void install(arch::DependencyValues& d) const
    {
        d.set<RootAccountProvider>(account());
        d.set<RootServicesProvider>(services());
        d.set<UserDefaultsManager>(userDefaults());
        // Hands over the very queue that pendingTasks() reads, so work the root adds to it is
        // visible to the test.
        d.set<arch::BackgroundTasksProvider>(tasks);
        d.set<arch::DateProvider>([] { return fixedNow(); });
        arch::CalendarValue calendar;
        // Zone and locale are pinned so that days and formatted text don't vary with the machine
        // running the tests.
        calendar.timeZone = QTimeZone::utc();
        calendar.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        d.set<arch::CalendarProvider>(calendar);
    }

    // Lists the queue in the order pending() gives, with the priority after the name: an entry
    // "sync" at high priority reads "sync (high)". Whatever is neither high nor medium is labelled
    // low.
    QStringList pendingTasks() const
    {
        QStringList names;
        for (const auto& entry : tasks->pending())
            names.append(entry.name + (entry.priority == arch::TaskPriority::high  ? QStringLiteral(" (high)")
                                     : entry.priority == arch::TaskPriority::medium ? QStringLiteral(" (medium)")
                                                                                   : QStringLiteral(" (low)")));
        return names;
    }
};

} // namespace NavigationTest
