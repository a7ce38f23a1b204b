#pragma once

#include "Navigation/AppFeature/AppFeature.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Notifications/NotificationManager.h"

// Root services that do nothing.
inline RootServices quietServices()
{
    RootServices s;
    auto nothing = []() -> QCoro::Task<> { co_return; };
    s.startSync = s.checkForPetStore = s.deleteAllLocalData = s.generateDaySummary = s.updateBadges = nothing;
    s.markLocalSyncFinished = [] {};
    s.fetchCloudUserInfo = []() -> QCoro::Task<std::optional<UserInfo>> { co_return std::nullopt; };
    s.updateUserInfo = [](UserInfo) -> QCoro::Task<> { co_return; };
    s.fetchDaySummary = []() -> QCoro::Task<DaySummary> { co_return DaySummary{}; };
    return s;
}

// A root store whose account answers "signed out" and whose services do nothing.
inline arch::Store<AppFeature> quietRootStore()
{
    return arch::Store<AppFeature>(AppFeature::State{}, [](arch::DependencyValues& d) {
        d.set<RootAccountProvider>(RootAccount{
            [] { return true; }, []() -> QCoro::Task<> { co_return; },
            []() -> QCoro::Task<AuthState> { co_return AuthState{}; },
            []() -> QCoro::Task<std::optional<Date>> { co_return std::nullopt; }, [] { return false; },
            []() -> QCoro::Task<bool> { co_return false; }});
        d.set<RootServicesProvider>(quietServices());
    });
}

// The two columns of a signed-in user, as a still picture: the root does nothing.
inline arch::Store<AppFeature> twoColumnsStore()
{
    AppFeature::State state;
    AuthState auth;
    auth.authenticationState = AuthenticationState::authenticated;
    auth.email = QStringLiteral("ada@example.com");
    auth.recoveryCode = QStringLiteral("RECOVERY");
    auth.user.id = QStringLiteral("uid-1");
    auth.user.email = auth.email;
    state.authState = auth;
    state.onboardingComplete = true;
    return arch::Store<AppFeature>(state, [](AppFeature::State&, const AppFeature::Action&) {
        return arch::Effect<AppFeature::Action>::none();
    });
}

// The Today page asks for notifications when it shows: kept in memory here.
inline arch::DependencyValues notificationsInMemory()
{
    return arch::derivedDependencies(
        [](arch::DependencyValues& d) { d.set<NotificationManagerProvider>(NotificationManagerProvider::previewValue()); });
}
