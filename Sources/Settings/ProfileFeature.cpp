/*
 * Holds the logic for editing the user's names, signing out and deleting the account. reduce()
 * changes the state at once and returns effects for the slow work, which report back through
 * further actions. An edit ends in SaveFinished and a deletion in DeleteAccountResponse. A
 * sign-out passes through OutboxSent and, where local data could be lost, through an alert. The
 * state carries savesRunning, isDeletingAccount and isSendingOutbox so that work still running is
 * not started twice or overwritten by its own echo.
 */
#include "Settings/ProfileFeature.h"

#include "Components/Warning/WarningHelper.h"
#include "Data/Cloud/Authentication/FirebaseAuthClient.h"
#include "Data/Cloud/FirestoreClient.h"
#include "Platform/Cloud/DocumentStore.h"
#include "Data/LocalStore/Stores/DataManager.h"
#include "Data/LocalStore/Database/Failure.h"
#include "Platform/Log/Log.h"

#include <algorithm>

VEL_ACTION_MEMBERS(ProfileFeature)
bool ProfileFeature::State::operator==(const State&) const = default;
VEL_DIFFERENCES_MEMBER(ProfileFeature::State)

VELBIN_LOG_CATEGORY(lcProfileFeature, "ProfileFeature")

namespace {

const arch::Animation kSpring = arch::Animation::spring(500);

using Action = ProfileFeature::Action;
using E = arch::Effect<Action>;

// The effect holds its own shared pointer, so the client outlives the wait. If the sign-out
// throws, the user sees a warning and UserSignedOut is not sent.
E signOut(std::shared_ptr<FirebaseAuthClient> client)
{
    return E::run([client](arch::Send<Action> send) -> QCoro::Task<> {
        try {
            co_await client->signOut();
        } catch (const std::exception& error) {
            showWarning(LocalizedText("Error signing out"), std::nullopt, WarningType::error,
                        send.dependency<arch::MainQueueProvider>());
            qCCritical(lcProfileFeature, "Error signing out: %s", error.what());
            co_return;
        }
        send(ProfileFeature::UserSignedOut{}, kSpring);
    });
}

// The fields take the shared record's texts, unless edits are still being saved.
void showUserStrings(ProfileFeature::State& state)
{
    if (state.savesRunning > 0)
        return;
    const UserInfo user = state.userInfo.value();
    state.userName = user.userName;
    state.userNickname = user.nickname;
}

} // namespace

arch::Effect<ProfileFeature::Action> ProfileFeature::reduce(State& state, const Action& action)
{
    return std::visit(
        arch::Overloaded{
            [&](const arch::BindingAction<State>&) {
                // Every edit is saved at once: the stored record, the cloud
                // document and the shared record.
                const UserDatabase users = arch::dependency<SwiftDataProvider>().userDB;
                // The effect runs after reduce() has returned and cannot use the state, so it
                // takes copies. They also fix which text this edit saves, whatever is typed later.
                const QString userName = state.userName;
                const QString nickname = state.userNickname;
                // Counted before the effect starts. Typing "An" and then "Ann" can bring it to 2:
                // the first SaveFinished lowers it to 1 and the fields stay, the second to 0 and
                // they take the record's texts.
                ++state.savesRunning;
                return E::run([users, userName, nickname](arch::Send<Action> send) -> QCoro::Task<> {
                    UserInfo base;
                    try {
                        base = co_await users.fetchUserInfo();
                    } catch (const std::exception&) {
                        printLine(QStringLiteral("Error fetching SDUserInfo"));
                        // Each way out of this effect has to send SaveFinished. Otherwise
                        // savesRunning would stay above 0 and the fields would no longer follow
                        // the shared record.
                        send(SaveFinished{});
                        co_return;
                    }
                    // base stays as it was read, so the two records passed on differ only in the
                    // names and hadChanges.
                    UserInfo record = base;
                    record.userName = userName;
                    record.nickname = nickname;
                    record.hadChanges = true;
                    try {
                        // The names alone: a count or code stored meanwhile stays.
                        co_await users.updateUserInfo(record, base);
                    } catch (const std::exception&) {
                        printLine(QStringLiteral("Error fetching SDUserInfo"));
                    }
                    send(SaveFinished{});
                });
            },
            [&](const SetFocusedField& a) {
                state.focusedField = a.field;
                return E::none();
            },
            [&](const DeleteAlertButtonTapped& a) {
                // A second press while the deletion runs is ignored.
                if (state.isDeletingAccount)
                    return E::none();
                state.isDeletingAccount = true;
                const auto client = arch::dependency<FirebaseAuthClientProvider>();
                const QString password = a.password;
                return E::run([client, password](arch::Send<Action> send) -> QCoro::Task<> {
                    const bool deleted = co_await client->deleteAccount(password);
                    send(DeleteAccountResponse{deleted}, kSpring);
                });
            },
            [&](const DeleteButtonTapped&) {
                state.showAccountDeletionAlert = true;
                return E::none();
            },
            [&](const DeleteAccountResponse& a) {
                // Cleared whatever the result, so that a failed deletion can be tried again from
                // the alert, which stays open.
                state.isDeletingAccount = false;
                if (!a.deleted)
                    return E::none();
                // Cleared in the same step as isDeletingAccount: the view reads this flag when the
                // deletion ends to tell success from failure.
                state.showAccountDeletionAlert = false;
                return E::send(UserSignedOut{}, kSpring);
            },
            [&](const SignOutButtonTapped&) {
                if (state.isSendingOutbox)
                    return E::none();
                state.isSendingOutbox = true;
                // The sign-out deletes the local data: what the cloud has not
                // received goes first, or the user hears how much is left.
                const std::shared_ptr<cloud::DocumentStore> documents =
                    arch::dependency<FirestoreClientProvider>()->documentStore;
                return E::run([documents](arch::Send<Action> send) -> QCoro::Task<> {
                    // Without a document store nothing can be waiting, so 0 lets the sign-out go
                    // on.
                    int unsent = 0;
                    if (documents) {
                        try {
                            co_await documents->flush();
                        } catch (const std::exception&) {
                            // Not signed in to the cloud: what waits is counted below.
                        }
                        try {
                            unsent = co_await documents->pendingCount();
                        } catch (const std::exception& error) {
                            qCCritical(lcProfileFeature, "Error reading the outbox: %s", error.what());
                            // Marks a count that could not be read. Being other than 0, it raises
                            // the alert just as waiting changes do.
                            unsent = -1;
                        }
                    }
                    // Sent on failure too, as only OutboxSent makes the sign-out button work
                    // again.
                    send(OutboxSent{unsent});
                });
            },
            [&](const OutboxSent& a) {
                state.isSendingOutbox = false;
                // Three outcomes: 3 or -1 asks about unsent changes; 0 with cloud sync off asks
                // before the only copy is deleted; 0 with cloud sync on signs out without asking.
                if (a.unsentChanges != 0) {
                    state.unsentChanges = a.unsentChanges;
                    state.showUnsentChangesAlert = true;
                    return E::none();
                }
                if (!SharedKey::cloudSync().value()) {
                    state.showSignOutAlert = true;
                    return E::none();
                }
                return signOut(arch::dependency<FirebaseAuthClientProvider>());
            },
            [&](const SignOutAlertButtonTapped& a) {
                // The action can come from either alert, so both flags are cleared, and before the
                // export, whose failure is told in a warning instead.
                state.showSignOutAlert = false;
                state.showUnsentChangesAlert = false;
                if (a.exportFolder) {
                    const GeneralSettingsDatabase exporter = arch::dependency<SwiftDataProvider>().settingsDB;
                    QString failure;
                    // The export runs here and not in an effect, so the sign-out cannot begin
                    // before the file is written.
                    if (!exporter.exportData(*a.exportFolder, &failure)) {
                        // The local data stays: nothing was saved anywhere else.
                        showWarning(LocalizedText("Error exporting data"),
                                    LocalizedText("You are still signed in: the file could not be written (%1).",
                                                  {failure}),
                                    WarningType::error);
                        return E::none();
                    }
                }
                return signOut(arch::dependency<FirebaseAuthClientProvider>());
            },
            [&](const UpdateUserStrings&) {
                // While edits are being saved the record is behind the fields;
                // the last save's end brings them level.
                showUserStrings(state);
                return E::none();
            },
            [&](const SaveFinished&) {
                // Stops at 0. At -1 the next edit would only bring the count to 0, and the fields
                // could be overwritten while that edit is being saved.
                state.savesRunning = std::max(0, state.savesRunning - 1);
                showUserStrings(state);
                return E::none();
            },
            [&](const UserSignedOut&) { return E::none(); },
        },
        action);
}

arch::Reducer<ProfileFeature::State, ProfileFeature::Action> ProfileFeature::body()
{
    // The binding reducer is listed first because reduce() reads the edited names from the state
    // when it saves them.
    return arch::combine<State, Action>({arch::bindingReducer<State, Action>(), &ProfileFeature::reduce});
}
