#pragma once

#include "Arch/Action.h"
#include "Arch/Binding.h"
#include "Arch/Describe.h"
#include "Arch/Feature.h"
#include "Arch/Shared.h"
#include "Models/SharedKeys.h"

#include <QString>

#include <optional>
#include <variant>

// The Profile page: the user's name and nickname, saved on every edit, the
// sign-out and the account deletion.
struct ProfileFeature {
    enum class Field { userName, userNickname };

    struct State {
        std::optional<Field> focusedField;
        QString userName;
        QString userNickname;
        arch::Shared<UserInfo> userInfo = SharedKey::userInfo();
        bool showAccountDeletionAlert = false;
        // While the deletion runs; the alert's buttons wait for it.
        bool isDeletingAccount = false;
        // With cloud sync off a sign-out deletes the only copy of the data:
        // the user confirms first and may export it.
        bool showSignOutAlert = false;
        // While the changes waiting for the cloud are sent before a sign-out.
        bool isSendingOutbox = false;
        // Changes the cloud has not received: a sign-out asks to wait, export or go on.
        int unsentChanges = 0;
        bool showUnsentChangesAlert = false;
        // Edits whose save has not ended: until the last one ends, a change of
        // the shared record is an earlier save's echo and must not replace
        // what was typed since.
        int savesRunning = 0;
        bool operator==(const State&) const;
        VEL_DIFFERENCES(State)
        VEL_FIELDS(focusedField, userName, userNickname, userInfo, showAccountDeletionAlert, isDeletingAccount,
                   showSignOutAlert, isSendingOutbox, unsentChanges, showUnsentChangesAlert, savesRunning)
    };

    struct SetFocusedField {
        std::optional<Field> field;
        bool operator==(const SetFocusedField&) const = default;
    };
    // The deletion confirmed with the account's password (e-mail accounts
    // prove it again before the deletion).
    struct DeleteAlertButtonTapped {
        QString password;
        bool operator==(const DeleteAlertButtonTapped&) const = default;
        VEL_FIELDS(password)
        VEL_SECRET_FIELDS(password)
    };
    struct DeleteButtonTapped {
        bool operator==(const DeleteButtonTapped&) const = default;
    };
    struct DeleteAccountResponse {
        bool deleted = false;
        bool operator==(const DeleteAccountResponse&) const = default;
    };
    struct SignOutButtonTapped {
        bool operator==(const SignOutButtonTapped&) const = default;
    };
    // The outbox sent as far as it would go before a sign-out: what is left.
    struct OutboxSent {
        int unsentChanges = 0;
        bool operator==(const OutboxSent&) const = default;
        VEL_FIELDS(unsentChanges)
    };
    // The sign-out confirmed (from either alert); with a folder, all data is
    // exported there first and the sign-out happens only when that export succeeded.
    struct SignOutAlertButtonTapped {
        std::optional<QString> exportFolder;
        bool operator==(const SignOutAlertButtonTapped&) const = default;
    };
    struct UpdateUserStrings {
        bool operator==(const UpdateUserStrings&) const = default;
    };
    // One edit's save has ended (written or failed).
    struct SaveFinished {
        bool operator==(const SaveFinished&) const = default;
    };
    struct UserSignedOut {
        bool operator==(const UserSignedOut&) const = default;
    };
    VEL_ACTION(arch::BindingAction<State>, SetFocusedField, DeleteAlertButtonTapped, DeleteButtonTapped,
               DeleteAccountResponse, SignOutButtonTapped, OutboxSent, SignOutAlertButtonTapped,
               UpdateUserStrings, SaveFinished, UserSignedOut);

    static arch::Effect<Action> reduce(State& state, const Action& action);
    static arch::Reducer<State, Action> body();
};
