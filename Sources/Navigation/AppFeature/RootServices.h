#pragma once

#include "Models/AuthState.h"
#include "Models/DaySummary.h"
#include "Models/UserInfo.h"
#include "VelCore/Date.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// What the root feature asks of the account. Live: the `firebaseAuthClient`;
// test: unimplemented unless a test sets it.
struct RootAccount {
    // Whether the account's state listener is registered, and registering it.
    // The root registers it at most once per process, however often a window
    // appears; both run on the GUI thread, so the test and the registration
    // are one step.
    std::function<bool()> hasStateListener;
    std::function<QCoro::Task<>()> addStateListener;
    // The sign-in state now (cannot fail). Live: an account deletion that an
    // earlier run began for the signed-in user is finished first.
    std::function<QCoro::Task<AuthState>()> currentAuthState;
    // When the signed-in cloud account was created; none when nobody is
    // signed in or the service does not say.
    std::function<QCoro::Task<std::optional<Date>>()> accountCreationDate;
    // Whether the account service refused the kept session since the last ask
    // (the one sign-out the user did not choose that may delete local data).
    std::function<bool()> takeSessionRefused;
    // Resolves true once the secret service appears on the session bus;
    // false at once when there is no bus to watch.
    std::function<QCoro::Task<bool>()> secretServiceAppeared;
};

struct RootAccountProvider {
    using Value = RootAccount;
    static Value liveValue();
    static Value testValue();
};

// The work the root starts after a sign-in or sign-out, from services that
// other parts of the program own. Each throws what its service throws.
struct RootServices {
    // The start-up sync of a signed-in user's data.
    std::function<QCoro::Task<>()> startSync;
    // Tells the sync that onboarding has finished the first local sync.
    std::function<void()> markLocalSyncFinished;
    // Makes sure the local store holds exactly one pet store for the user.
    std::function<QCoro::Task<>()> checkForPetStore;
    // Deletes all local data after a sign-out.
    std::function<QCoro::Task<>()> deleteAllLocalData;
    // The user's cloud record, or none.
    std::function<QCoro::Task<std::optional<UserInfo>>()> fetchCloudUserInfo;
    // Stores the user record locally, in the cloud and in the shared `userInfo`.
    std::function<QCoro::Task<>(UserInfo)> updateUserInfo;
    // The user's stored day summary; throws when there is none.
    std::function<QCoro::Task<DaySummary>()> fetchDaySummary;
    // Makes a new summary and puts it into the shared `daySummary`.
    std::function<QCoro::Task<>()> generateDaySummary;
    // The badge update of the user record.
    std::function<QCoro::Task<>()> updateBadges;
};

// Live: what exists of these services in this build (see RootServices.cpp);
// test: every member unimplemented unless the test sets it.
struct RootServicesProvider {
    using Value = RootServices;
    static Value liveValue();
    static Value testValue();
};
