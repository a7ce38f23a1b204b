/*
 * Builds the root's asynchronous effects: reading the account, starting the work of a sign-in,
 * cleaning up after a sign-out, and the record, pet-store and day-summary checks. Each function
 * fetches its dependencies first and captures them by value in a coroutine. Results that concern
 * the root state come back as actions, with UpdateAuthState as the hub: the reducer answers it
 * with further effects from here. Longer work is handed to the background tasks under a name and
 * is not awaited.
 */
#include "Navigation/AppFeature/AppFeature.h"

#include "Arch/BackgroundTasks.h"
#include "Arch/BuiltinDependencies.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Data/LocalStore/Schema/StoreError.h"
#include "DaySummary/Assistant/GPTManager.h"
#include "Platform/Error/CodedError.h"
#include "Navigation/AppFeature/RootServices.h"
#include "Navigation/AppFeature/SignIn.h"

namespace {
// The error's own description ("The assistant answered with status 500"),
// not the class-wide text of what().
QString what(const std::exception& error)
{
    // A pointer dynamic_cast gives null on a mismatch, so each test falls through to the next, and
    // an error of none of these types ends at what(), read as UTF-8.
    if (const auto* coded = dynamic_cast<const CodedError*>(&error))
        return coded->localizedDescription();
    if (const auto* assistant = dynamic_cast<const GPTManagerError*>(&error))
        return assistant->rawValue();
    if (const auto* store = dynamic_cast<const StoreError*>(&error))
        return store->localizedDescription();
    return QString::fromUtf8(error.what());
}
} // namespace

namespace {
// The sign-in state, and for a signed-in user the sync, the pet-store check and the day summary.
QCoro::Task<> readAuthStateAndStart(RootAccount account, RootServices services,
                                    std::shared_ptr<arch::BackgroundTasks> tasks, arch::Send<AppFeature::Action> send)
{
    const AuthState state = co_await account.currentAuthState();
    // Sent before the test below, so the reducer also hears of a signed-out or unavailable account
    // and can start the clean-up or the wait for the secret service.
    send(AppFeature::UpdateAuthState{state});
    if (!isSignedIn(state))
        co_return;
    // The sync is handed over, not awaited, so the two actions below do not wait for it to finish.
    tasks->run(arch::TaskPriority::high, QStringLiteral("startSync"), services.startSync);
    send(AppFeature::CheckForPetStore{});
    send(AppFeature::GetDaySummary{});
}
} // namespace

AppFeature::E AppFeature::startUp()
{
    auto account = arch::dependency<RootAccountProvider>();
    auto services = arch::dependency<RootServicesProvider>();
    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    return E::run([account, services, tasks](arch::Send<Action> send) -> QCoro::Task<> {
        // These three go out before the first co_await, so a slow account read does not hold back
        // the fonts and the sidebar width.
        send(GetFontDesign{});
        send(GetFontFactor{});
        send(GetSideBarSize{});
        // The test keeps a repeated OnAppear from adding a listener when one is already there. The
        // wait ends before the first read of the state.
        if (!account.hasStateListener())
            co_await account.addStateListener();
        co_await readAuthStateAndStart(account, services, tasks, send);
    });
}

// The account part of startUp, without the fonts, the width and the listener. It serves a retry
// after an unreadable account and a sign-in made during onboarding.
AppFeature::E AppFeature::readAccountAgain()
{
    auto account = arch::dependency<RootAccountProvider>();
    auto services = arch::dependency<RootServicesProvider>();
    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    return E::run([account, services, tasks](arch::Send<Action> send) -> QCoro::Task<> {
        co_await readAuthStateAndStart(account, services, tasks, send);
    });
}

AppFeature::E AppFeature::retryWhenSecretServiceAppears()
{
    auto account = arch::dependency<RootAccountProvider>();
    return E::run([account](arch::Send<Action> send) -> QCoro::Task<> {
               // Nothing is sent when the wait ends with false, so the state stays as it is. On
               // true, RetryReadingAccount leads to readAccountAgain, and a still unavailable
               // account brings the reducer back here.
               if (co_await account.secretServiceAppeared())
                   send(RetryReadingAccount{});
           })
        .cancellable(QStringLiteral("secretServiceWatch"), true);
}

AppFeature::E AppFeature::signOutCleanUp()
{
    auto account = arch::dependency<RootAccountProvider>();
    auto services = arch::dependency<RootServicesProvider>();
    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    return E::run([account, services, tasks](arch::Send<Action> send) -> QCoro::Task<> {
        // Signed out is not a reason to delete: only a sign-out the user chose
        // (its own step deletes) or a session the service refused. Not awaited:
        // the pet-store check may run while the deletion goes on.
        if (account.takeSessionRefused())
            tasks->run(arch::TaskPriority::high, QStringLiteral("deleteAllLocalData"), services.deleteAllLocalData);
        // Goes out whether or not a deletion was started above.
        send(CheckForPetStore{});
        co_return;
    });
}

AppFeature::E AppFeature::userRecordCheck()
{
    auto account = arch::dependency<RootAccountProvider>();
    auto services = arch::dependency<RootServicesProvider>();
    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    return E::run([account, services, tasks](arch::Send<Action>) -> QCoro::Task<> {
        // The cloud record's member-since moves back to the account's creation
        // when it says later; an earlier or equal one stays.
        auto check = [account, services]() -> QCoro::Task<> {
            // The handler below drops any failure of the fetch, the date lookup or the write, and
            // the user's record is then left for the next signed-in update to check. A missing
            // record is logged instead.
            try {
                std::optional<UserInfo> record = co_await services.fetchCloudUserInfo();
                if (!record) {
                    printLine(QStringLiteral("Error fetching user info"));
                    co_return;
                }
                const std::optional<Date> created = co_await account.accountCreationDate();
                // Created 3 March, record says 5 March: the record moves to 3 March. Record says 1
                // March or 3 March: nothing is written. An unknown creation date also ends the
                // check.
                if (!created || !(*created < record->memberSince))
                    co_return;
                record->memberSince = *created;
                co_await services.updateUserInfo(*record);
            } catch (const std::exception&) {
            }
        };
        tasks->run(arch::TaskPriority::low, QStringLiteral("userRecordCheck"), check);
        co_return;
    });
}

// Follows both a sign-in and a sign-out, since each path sends CheckForPetStore. The try block
// sits inside the handed-over work because the effect does not await that work and could not catch
// its errors.
AppFeature::E AppFeature::petStoreCheck()
{
    auto services = arch::dependency<RootServicesProvider>();
    auto tasks = arch::dependency<arch::BackgroundTasksProvider>();
    return E::run([services, tasks](arch::Send<Action>) -> QCoro::Task<> {
        auto check = [services]() -> QCoro::Task<> {
            try {
                co_await services.checkForPetStore();
            } catch (const std::exception& error) {
                printLine(QStringLiteral("Error checking for pet store: ") + what(error));
            }
        };
        tasks->run(arch::TaskPriority::low, QStringLiteral("checkForPetStore"), check);
        co_return;
    });
}

AppFeature::E AppFeature::daySummary()
{
    auto services = arch::dependency<RootServicesProvider>();
    auto now = arch::dependency<arch::DateProvider>();
    const QTimeZone zone = arch::dependency<arch::CalendarProvider>().timeZone;
    return E::run([services, now, zone](arch::Send<Action>) -> QCoro::Task<> {
        try {
            const DaySummary stored = co_await services.fetchDaySummary();
            // Both moments become calendar dates in the calendar's zone. A summary made at 23:50
            // is stale at 00:10, twenty minutes later, while one from 00:10 still counts at 23:50
            // the same day.
            if (stored.creationDate.toQDateTime(zone).date() == now().toQDateTime(zone).date()) {
                // The reducer looks at this shared value before calling daySummary, so a later
                // GetDaySummary on the same day ends there without a fetch.
                SharedKey::daySummary().set(stored);
                co_return;
            }
        } catch (const std::exception&) {
            // No summary of today in the cloud: a new one is made.
        }
        // Reached when the stored summary is of another day or the fetch threw. It stands after
        // the handler, not in it, because C++ does not allow co_await inside a catch block.
        try {
            co_await services.generateDaySummary();
        } catch (const std::exception& error) {
            printLine(QStringLiteral("Error getting day summary: ") + what(error));
        }
    });
}

AppFeature::E AppFeature::authStateRecheck(bool resetOnboardingFirst)
{
    auto account = arch::dependency<RootAccountProvider>();
    return E::run([account, resetOnboardingFirst](arch::Send<Action> send) -> QCoro::Task<> {
        const AuthState state = co_await account.currentAuthState();
        // The state is read before the reset is sent, so onboarding is not reset while the read is
        // still pending. ResetOnboarding must come first: sent after UpdateAuthState, it would
        // overwrite the onboarding state that the reducer had just used or set. The profile page
        // passes true; the end of onboarding passes false to keep the flow's state.
        if (resetOnboardingFirst) {
            send(ResetOnboarding{});
            send(UpdateAuthState{state}, arch::Animation::spring(500));
        } else {
            send(UpdateAuthState{state});
        }
    });
}
